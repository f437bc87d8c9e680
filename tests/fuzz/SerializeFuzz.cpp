// Arbitrary bytes as a server reply, read as every kind of record. Nothing
// may crash, hang or leak, and a reply that is accepted must write back to a
// text that reads again to the same record.

#include "records/Serialize.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace harkel;

namespace {

template <typename T>
void Read(const QString &reply, T &record)
{
    TSerialize s;
    QString error;
    s.UnMarshall(record, reply, error);
}

template <typename T>
void ReadAndRoundTrip(const QString &reply)
{
    TSerialize s;
    QString error;
    T first{};
    if (!s.UnMarshall(first, reply, error))
        return;
    const QString written = s.Marshall(first, error);
    T second{};
    if (!error.isEmpty() || !s.UnMarshall(second, written, error) || s.Marshall(second, error) != written) {
        std::fprintf(stderr, "round trip failed: %s\n%s\n", qPrintable(error), qPrintable(written));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString reply = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    ReadAndRoundTrip<TDocData>(reply);
    ReadAndRoundTrip<TDocFields>(reply);
    ReadAndRoundTrip<TDocList>(reply);
    ReadAndRoundTrip<TCodingList>(reply);
    ReadAndRoundTrip<TCodingItem>(reply);
    ReadAndRoundTrip<TClientSetting>(reply);
    ReadAndRoundTrip<TPermissionAry>(reply);
    ReadAndRoundTrip<TAuthorizedCodeAry>(reply);
    ReadAndRoundTrip<TAccessLevelElementAry>(reply);
    ReadAndRoundTrip<TRole_UserList>(reply);
    // Text lists are written from JSON texts but read as plain texts, so
    // they are only read.
    TStringsArray strings;
    Read(reply, strings);
    ReadAndRoundTrip<TDashboardParams>(reply);
    ReadAndRoundTrip<TNTTParams>(reply);
    ReadAndRoundTrip<TNTTRow>(reply);
    ReadAndRoundTrip<TCodeFieldsDefAry>(reply);
    return 0;
}
