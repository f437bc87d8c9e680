/*
 * Opens a zip package from a seekable device and indexes its entries by lower-case name. The index
 * is checked against entry-count and unpacked-size caps before any data is read. open() jumps
 * straight to a stored entry position and wraps it in a BudgetedPart. Every BudgetedPart
 * decrements the same package budget. finish() closes that entry and turns a budget overrun or
 * damaged data into XlsxError. Every part shares the one zip handle's current entry, so a part
 * must be finished before the next is opened.
 */
#include "xlsx/ZipPackage.h"

#include "xlsx/XlsxError.h"
#include "xlsx/ZipDeviceIo.h"

#include <unzip.h>

namespace harkel::xlsx {

namespace {

// A part's unpacked bytes, counted against the package's budget. The zip
// library never unpacks beyond an entry's declared size, which the package
// checks up front; this count keeps that promise whatever the library does.
class BudgetedPart : public QIODevice {
public:
    // Holds a reference to the package's budget, so bytes read through any part lower the one
    // shared total.
    BudgetedPart(unzFile zip, qint64 &budget) : m_zip(zip), m_budget(budget) {}
    ~BudgetedPart() override
    {
        if (m_open)
            unzCloseCurrentFile(m_zip);
    }
    // The zip entry is opened first; m_open records it so that the destructor or damaged() closes
    // it exactly once.
    bool openPart()
    {
        m_open = unzOpenCurrentFile(m_zip) == UNZ_OK;
        return m_open && open(QIODevice::ReadOnly);
    }
    // Closes the entry; true when its data was damaged (a checksum that does
    // not match, or data that did not unpack).
    bool damaged()
    {
        // Already closed or never opened: only a read error seen earlier counts.
        if (!m_open)
            return m_readError;
        m_open = false;
        const int closed = unzCloseCurrentFile(m_zip);
        return m_readError || closed != UNZ_OK;
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Once the budget has gone negative, every later read fails too, so a caller cannot keep
        // reading past the cap.
        if (m_budget < 0 || !m_open)
            return -1;
        // Reads at most 1 MiB per call, which keeps the count within the unsigned length the
        // library takes.
        const int n = unzReadCurrentFile(m_zip, data, unsigned(std::min<qint64>(maxSize, 1 << 20)));
        if (n < 0) {
            m_readError = true;
            return -1;
        }
        if (n == 0)
            return -1; // the end of the entry
        m_budget -= n;
        // A read that crosses the cap still subtracts its bytes. For example, with 100 left and
        // 300 read, the budget becomes -200, the read returns -1 and budgetExceeded() turns true.
        return m_budget < 0 ? -1 : n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    unzFile m_zip;
    qint64 &m_budget;
    bool m_open = false;
    bool m_readError = false;
};

// The first two bytes "PK" let a file that has a zip signature but failed to open be reported as
// damaged rather than as not a workbook.
bool LooksLikeZip(QIODevice *device)
{
    return device->seek(0) && device->peek(2) == "PK";
}

} // namespace

ZipPackage::ZipPackage(QIODevice *device, const QString &displayName, ReadLimits limits)
    : m_displayName(displayName), m_budget(limits.maxUncompressedBytes)
{
    zlib_filefunc64_def io = detail::DeviceFileFunctions();
    // The library seeks freely, so a sequential device, or one that cannot return to its start, is
    // refused before unzOpen2_64 is tried.
    if (!device->isOpen() || device->isSequential() || !device->seek(0))
        throw XlsxError(msg::notAWorkbook(displayName));
    m_zip = unzOpen2_64(device, &io);
    if (!m_zip) {
        if (LooksLikeZip(device))
            throw XlsxError(msg::damaged(displayName));
        throw XlsxError(msg::notAWorkbook(displayName));
    }
    // A constructor that throws gets no destructor call, so the handle is closed here before the
    // error is passed on.
    try {
        index(limits);
    } catch (...) {
        unzClose(std::exchange(m_zip, nullptr));
        throw;
    }
}

void ZipPackage::index(ReadLimits limits)
{
    const QString &displayName = m_displayName;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(m_zip, &global) != UNZ_OK)
        throw XlsxError(msg::damaged(displayName));
    // The entry count in the header is checked first; the count taken while walking the directory
    // is checked as well, in case the two disagree.
    if (global.number_entry > ZPOS64_T(limits.maxEntries))
        throw XlsxError(msg::tooManyEntries(displayName));

    QByteArray name(65536, Qt::Uninitialized);
    qint64 declared = 0;
    quint64 count = 0;
    for (int rc = unzGoToFirstFile(m_zip); rc != UNZ_END_OF_LIST_OF_FILE; rc = unzGoToNextFile(m_zip)) {
        if (rc != UNZ_OK)
            throw XlsxError(msg::damaged(displayName));
        if (++count > quint64(limits.maxEntries))
            throw XlsxError(msg::tooManyEntries(displayName));
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip, &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
            throw XlsxError(msg::damaged(displayName));
        // Declared sizes are summed against the same cap. With a 512 MiB cap and two entries of
        // 300 MiB, the first passes, the second brings the sum to 600 MiB and throws tooLarge.
        if (info.uncompressed_size > quint64(limits.maxUncompressedBytes))
            throw XlsxError(msg::tooLarge(displayName));
        declared += qint64(info.uncompressed_size);
        if (declared > limits.maxUncompressedBytes)
            throw XlsxError(msg::tooLarge(displayName));
        unz64_file_pos pos{};
        unzGetFilePos64(m_zip, &pos);
        const QString entryName =
            QString::fromUtf8(name.constData(), qsizetype(std::min<uLong>(info.size_filename, uLong(name.size()))));
        // Stores the directory position so that open() can return to the entry without scanning.
        // Names differing only in case collapse to one key, and the later entry wins.
        m_entries.insert(entryName.toLower(), {pos.pos_in_zip_directory, pos.num_of_file});
    }
}

ZipPackage::~ZipPackage()
{
    if (m_zip)
        unzClose(m_zip);
}

bool ZipPackage::contains(const QString &partName) const
{
    return m_entries.contains(partName.toLower());
}

std::unique_ptr<QIODevice> ZipPackage::open(const QString &partName)
{
    const auto found = m_entries.constFind(partName.toLower());
    if (found == m_entries.cend())
        throw XlsxError(msg::missingPart(m_displayName, partName));
    unz64_file_pos pos{found->offset, found->fileIndex};
    // A missing name is reported as missingPart. A stored position the library cannot reach is
    // treated as damage.
    if (unzGoToFilePos64(m_zip, &pos) != UNZ_OK)
        throw XlsxError(msg::damaged(m_displayName));
    auto part = std::make_unique<BudgetedPart>(m_zip, m_budget);
    if (!part->openPart())
        throw XlsxError(msg::damaged(m_displayName));
    return part;
}

void ZipPackage::finish(QIODevice &part)
{
    // The part must be a device returned by this package's open(), since it is cast to
    // BudgetedPart unchecked.
    auto &budgeted = static_cast<BudgetedPart &>(part);
    const bool damaged = budgeted.damaged();
    // Budget is tested before damage because a read refused by the budget does not set the
    // read-error flag. An overrun is therefore reported as tooLarge, not as damage.
    if (budgetExceeded())
        throw XlsxError(msg::tooLarge(m_displayName));
    if (damaged)
        throw XlsxError(msg::damaged(m_displayName));
}

} // namespace harkel::xlsx
