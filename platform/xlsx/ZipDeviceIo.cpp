/*
 * Adapts the zip library's file callbacks to a QIODevice that the caller has already opened. Both
 * the zip reader and the zip writer use these callbacks. The device pointer is passed to the
 * library where it expects a file name. The library then hands that pointer back as the stream for
 * every later call. Close does nothing, so the device's lifetime stays with its owner.
 */
#include "xlsx/ZipDeviceIo.h"

#include <cstdio>

namespace harkel::xlsx::detail {

namespace {

QIODevice *Device(voidpf stream)
{
    return static_cast<QIODevice *>(stream);
}

// Returns the device pointer that was given in place of a path, so it becomes the stream for every
// later call.
voidpf ZCALLBACK Open(voidpf, const void *device, int)
{
    return const_cast<void *>(device);
}

// A device error comes back as -1, which is reported as 0 bytes so that the library sees a short
// read.
uLong ZCALLBACK Read(voidpf, voidpf stream, void *buf, uLong size)
{
    const qint64 n = Device(stream)->read(static_cast<char *>(buf), qint64(size));
    return n < 0 ? 0 : uLong(n);
}

uLong ZCALLBACK Write(voidpf, voidpf stream, const void *buf, uLong size)
{
    const qint64 n = Device(stream)->write(static_cast<const char *>(buf), qint64(size));
    return n < 0 ? 0 : uLong(n);
}

ZPOS64_T ZCALLBACK Tell(voidpf, voidpf stream)
{
    return ZPOS64_T(Device(stream)->pos());
}

// Returns 0 on success and -1 on failure. A target before the start of the device is refused
// before seek is tried, for example SEEK_CUR with a negative offset larger than pos().
long ZCALLBACK Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    QIODevice *d = Device(stream);
    qint64 to;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        to = qint64(offset);
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        to = d->pos() + qint64(offset);
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        to = d->size() + qint64(offset);
        break;
    default:
        return -1;
    }
    return to >= 0 && d->seek(to) ? 0 : -1;
}

// The device belongs to the caller, so closing the zip stream leaves it open.
int ZCALLBACK Close(voidpf, voidpf)
{
    return 0;
}

// Always reports no error; failures surface through the Read, Write and Seek results instead.
int ZCALLBACK Error(voidpf, voidpf)
{
    return 0;
}

} // namespace

zlib_filefunc64_def DeviceFileFunctions()
{
    zlib_filefunc64_def f{};
    f.zopen64_file = Open;
    f.zread_file = Read;
    f.zwrite_file = Write;
    f.ztell64_file = Tell;
    f.zseek64_file = Seek;
    f.zclose_file = Close;
    f.zerror_file = Error;
    f.opaque = nullptr;
    return f;
}

} // namespace harkel::xlsx::detail
