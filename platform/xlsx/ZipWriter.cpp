/*
 * Builds a zip package entry by entry through the library's writer, using the device callbacks.
 * Each add() opens, writes and closes one whole deflated entry. close() writes the central
 * directory and must be called for the package to be complete. The destructor still closes a
 * writer whose close() was not called.
 */
#include "xlsx/ZipWriter.h"

#include "xlsx/XlsxError.h"
#include "xlsx/ZipDeviceIo.h"

#include <zip.h>

namespace harkel::xlsx {

namespace {
QString ZipFailed()
{
    return QString::fromUtf16(u"فشرده‌سازی فایل انجام نشد.");
}
} // namespace

ZipWriter::ZipWriter(QIODevice *device)
{
    zlib_filefunc64_def io = detail::DeviceFileFunctions();
    m_zip = zipOpen2_64(device, APPEND_STATUS_CREATE, nullptr, &io);
    if (!m_zip)
        throw XlsxError(ZipFailed());
}

ZipWriter::~ZipWriter()
{
    if (m_zip)
        zipClose(m_zip, nullptr);
}

void ZipWriter::add(const QString &name, const QByteArray &bytes)
{
    const QByteArray utf8 = name.toUtf8();
    zip_fileinfo info{};
    // Raw deflate at the default level. Flag 1 << 11 marks the entry name as UTF-8. Zip64 is asked
    // for when the data reaches 4 GiB. A failure in any of the three steps throws.
    if (zipOpenNewFileInZip4_64(m_zip, utf8.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                1 << 11, bytes.size() >= 0xFFFFFFFFLL) != ZIP_OK ||
        zipWriteInFileInZip(m_zip, bytes.constData(), unsigned(bytes.size())) != ZIP_OK ||
        zipCloseFileInZip(m_zip) != ZIP_OK)
        throw XlsxError(ZipFailed());
}

void ZipWriter::close()
{
    // m_zip is cleared before the result is checked, so the destructor never closes the handle a
    // second time, even when zipClose failed.
    const int rc = zipClose(std::exchange(m_zip, nullptr), nullptr);
    if (rc != ZIP_OK)
        throw XlsxError(ZipFailed());
}

} // namespace harkel::xlsx
