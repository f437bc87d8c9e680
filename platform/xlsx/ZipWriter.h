#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace harkel::xlsx {

// Writes a zip package of deflated entries to an open, seekable device (a
// file or a buffer) that the caller owns.
class ZipWriter {
public:
    explicit ZipWriter(QIODevice *device); // throws XlsxError
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    void add(const QString &name, const QByteArray &bytes); // throws XlsxError
    void close();                                           // throws XlsxError

private:
    void *m_zip;
};

} // namespace harkel::xlsx
