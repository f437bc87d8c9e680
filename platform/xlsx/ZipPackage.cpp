#include "xlsx/ZipPackage.h"

#include "xlsx/XlsxError.h"

#include <quazip.h>
#include <quazipfile.h>

namespace harkel::xlsx {

namespace {

// A part's unpacked bytes, counted against the package's budget. The zip
// library never unpacks beyond an entry's declared size, which the package
// checks up front; this count keeps that promise whatever the library does.
class BudgetedPart : public QIODevice {
public:
    BudgetedPart(QuaZip *zip, const QString &name, qint64 &budget) : m_file(zip), m_budget(budget)
    {
        m_file.setFileName(name, QuaZip::csSensitive);
    }
    bool openPart() { return m_file.open(QIODevice::ReadOnly) && open(QIODevice::ReadOnly); }
    bool damaged()
    {
        m_file.close();
        return m_readError || m_file.getZipError() != UNZ_OK;
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_budget < 0)
            return -1;
        const qint64 n = m_file.read(data, maxSize);
        if (n < 0) {
            m_readError = true;
            return -1;
        }
        m_budget -= n;
        return m_budget < 0 ? -1 : n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QuaZipFile m_file;
    qint64 &m_budget;
    bool m_readError = false;
};

bool LooksLikeZip(QIODevice *device)
{
    if (!device->seek(0))
        return false;
    return device->peek(2) == "PK";
}

} // namespace

ZipPackage::ZipPackage(QIODevice *device, const QString &displayName, ReadLimits limits)
    : m_displayName(displayName), m_zip(std::make_unique<QuaZip>(device)), m_budget(limits.maxUncompressedBytes)
{
    if (!m_zip->open(QuaZip::mdUnzip)) {
        if (LooksLikeZip(device))
            throw XlsxError(msg::damaged(displayName));
        throw XlsxError(msg::notAWorkbook(displayName));
    }
    if (m_zip->getEntriesCount() > limits.maxEntries)
        throw XlsxError(msg::tooManyEntries(displayName));
    qint64 declared = 0;
    const QList<QuaZipFileInfo64> entries = m_zip->getFileInfoList64();
    if (m_zip->getZipError() != UNZ_OK)
        throw XlsxError(msg::damaged(displayName));
    for (const QuaZipFileInfo64 &entry : entries) {
        if (entry.uncompressedSize > quint64(limits.maxUncompressedBytes))
            throw XlsxError(msg::tooLarge(displayName));
        declared += qint64(entry.uncompressedSize);
        if (declared > limits.maxUncompressedBytes)
            throw XlsxError(msg::tooLarge(displayName));
        m_names.insert(entry.name.toLower(), entry.name);
    }
}

ZipPackage::~ZipPackage()
{
    m_zip->close();
}

bool ZipPackage::contains(const QString &partName) const
{
    return m_names.contains(partName.toLower());
}

std::unique_ptr<QIODevice> ZipPackage::open(const QString &partName)
{
    const auto found = m_names.constFind(partName.toLower());
    if (found == m_names.cend())
        throw XlsxError(msg::missingPart(m_displayName, partName));
    auto part = std::make_unique<BudgetedPart>(m_zip.get(), found.value(), m_budget);
    if (!part->openPart())
        throw XlsxError(msg::damaged(m_displayName));
    return part;
}

void ZipPackage::finish(QIODevice &part)
{
    auto &budgeted = static_cast<BudgetedPart &>(part);
    const bool damaged = budgeted.damaged();
    if (budgetExceeded())
        throw XlsxError(msg::tooLarge(m_displayName));
    if (damaged)
        throw XlsxError(msg::damaged(m_displayName));
}

} // namespace harkel::xlsx
