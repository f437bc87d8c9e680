// Arbitrary bytes as a workbook file: opened, every sheet read to its end.
// Anything may be refused with XlsxError; nothing may crash, hang or leak.
//
// The same bytes as a worksheet's XML, read by the scanner and by expat:
// what the scanner reads whole, expat must read without an error to the
// same rows; where the scanner leaves the XML to expat, the rows it handed
// over must be the first rows expat gives. A disagreement aborts.

#include "xlsx/SheetXml.h"
#include "xlsx/WorkbookReader.h"
#include "xlsx/XlsxError.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

using namespace harkel::xlsx;

namespace {

bool SameCells(const Row &a, const Row &b)
{
    if (a.number != b.number || a.cells.size() != b.cells.size())
        return false;
    for (qsizetype i = 0; i < a.cells.size(); ++i) {
        const Cell &x = a.cells.at(i);
        const Cell &y = b.cells.at(i);
        if (x.column != y.column || x.kind != y.kind || x.text != y.text || x.number != y.number ||
            x.isDate != y.isDate)
            return false;
    }
    return true;
}

void ReadAsWorkbook(QByteArray &bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        // Tight caps keep each input fast.
        WorkbookReader reader(&buffer, QStringLiteral("fuzz.xlsx"), ReadLimits{16 * 1024 * 1024, 200});
        reader.findSheet(QStringLiteral("Doc"));
        for (int i = 0; i < reader.sheetNames().size(); ++i)
            reader.readSheet(i, [](const Row &) { return true; });
    } catch (const XlsxError &) {
    }
}

void CompareSheetReaders(QByteArray &bytes)
{
    static const QStringList sharedStrings = {QStringLiteral("a"), QString::fromUtf16(u"سند")};
    static const QList<bool> dateStyles = {false, true};
    const detail::SheetContext context{QStringLiteral("Fuzz"), sharedStrings, dateStyles, false};

    QList<Row> scanned;
    QBuffer scanBuffer(&bytes);
    scanBuffer.open(QIODevice::ReadOnly);
    const detail::ScanResult scan = detail::ScanSheet(scanBuffer, context, [&](const Row &row) {
        scanned.append(row);
        return true;
    });

    QList<Row> parsed;
    bool expatAccepted = false;
    QBuffer expatBuffer(&bytes);
    expatBuffer.open(QIODevice::ReadOnly);
    try {
        expatAccepted = detail::ParseSheetWithExpat(expatBuffer, context, [&](const Row &row) {
                            parsed.append(row);
                            return true;
                        }).outcome == detail::ExpatResult::Done;
    } catch (const XlsxError &) {
    }

    if (scan.outcome == detail::ScanResult::Stopped || scan.rowsDelivered != scanned.size())
        std::abort();
    if (scan.outcome == detail::ScanResult::Done && (!expatAccepted || scanned.size() != parsed.size()))
        std::abort();
    if (scanned.size() > parsed.size())
        std::abort();
    for (qsizetype i = 0; i < scanned.size(); ++i)
        if (!SameCells(scanned.at(i), parsed.at(i)))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ReadAsWorkbook(bytes);
    CompareSheetReaders(bytes);
    return 0;
}
