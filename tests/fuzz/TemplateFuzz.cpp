// Arbitrary bytes as a report template. Loading must either fail with a
// ReportError or succeed, and a loaded template must write back to bytes
// that load again to the same bytes.

#include "report/Report.h"
#include "report/ReportError.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace harkel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Report report;
    try {
        report.loadFromBytes(bytes);
    } catch (const ReportError &) {
        return 0;
    }
    const QByteArray written = report.saveToBytes();
    Report again;
    try {
        again.loadFromBytes(written);
    } catch (const ReportError &e) {
        std::fprintf(stderr, "written template does not load: %s\n%s\n", e.what(), written.constData());
        std::abort();
    }
    if (again.saveToBytes() != written) {
        std::fprintf(stderr, "round trip changed the template\n%s\n", written.constData());
        std::abort();
    }
    return 0;
}
