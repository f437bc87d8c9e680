// Arbitrary bytes as a workbook file: opened, every sheet read to its end.
// Anything may be refused with XlsxError; nothing may crash, hang or leak.

#include "xlsx/WorkbookReader.h"
#include "xlsx/XlsxError.h"

#include <QBuffer>

#include <cstdint>

using namespace harkel::xlsx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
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
    return 0;
}
