// harkel-pdfpage: draws the pages of one PDF for the program, in a process of
// its own, so that a page that asks for too much time or memory is ended by
// the program without harm to it. Reads requests on its standard input and
// answers on its standard output (PdfPageProtocol.h); ends when its input
// does. Its one argument is the memory it may take, in bytes: it holds its
// address space to what it takes at start plus that, unless it is built with
// AddressSanitizer (which reserves terabytes of address space); the program
// watches its resident memory in either case.

#include "docviewer/PdfPageProtocol.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QThreadPool>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define HARKEL_PDFPAGE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HARKEL_PDFPAGE_ASAN 1
#endif
#endif

using namespace harkel::docviewer::pdfpage;

namespace {

// Reads exactly Size bytes; false at the end of the input.
bool ReadAll(void *Data, size_t Size)
{
    auto *at = static_cast<char *>(Data);
    while (Size > 0) {
        const ssize_t got = ::read(STDIN_FILENO, at, Size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        Size -= size_t(got);
    }
    return true;
}

// Writes all of it; ends the helper when the program is gone.
void WriteAll(const void *Data, size_t Size)
{
    const auto *at = static_cast<const char *>(Data);
    while (Size > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, at, Size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            std::_Exit(1);
        at += put;
        Size -= size_t(put);
    }
}

template <typename T>
void Write(T Value)
{
    WriteAll(&Value, sizeof Value);
}

template <typename T>
bool Read(T &Value)
{
    return ReadAll(&Value, sizeof Value);
}

#ifndef HARKEL_PDFPAGE_ASAN
// The address space the process takes now, in bytes.
qint64 AddressSpace()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}
#endif

// Holds the address space to what is taken now plus Limit; false when it
// cannot be held (a sanitizer build).
bool LimitAddressSpace(qint64 Limit)
{
#ifdef HARKEL_PDFPAGE_ASAN
    Q_UNUSED(Limit);
    return false;
#else
    const qint64 now = AddressSpace();
    if (Limit <= 0 || now < 0)
        return false;
    const rlimit limit{rlim_t(now + Limit), rlim_t(now + Limit)};
    return setrlimit(RLIMIT_AS, &limit) == 0;
#endif
}

class Helper {
public:
    void Load()
    {
        quint64 length = 0;
        if (!Read(length) || length > quint64(1) << 32)
            std::_Exit(1);
        m_document.close();
        m_buffer.close();
        m_bytes = QByteArray();
        m_bytes.resize(qsizetype(length));
        if (!ReadAll(m_bytes.data(), size_t(length)))
            std::_Exit(1);
        m_buffer.setBuffer(&m_bytes);
        m_buffer.open(QIODevice::ReadOnly);
        // The whole document is in memory, so QtPdf reads it at once.
        m_document.load(&m_buffer);
        if (m_document.status() != QPdfDocument::Status::Ready || m_document.error() != QPdfDocument::Error::None) {
            Write(Status::Damaged);
            return;
        }
        const int count = m_document.pageCount();
        if (count < 1 || count > MaxPages) {
            Write(count < 1 ? Status::NoPages : Status::Damaged);
            return;
        }
        std::vector<double> sizes;
        sizes.reserve(size_t(count) * 2);
        for (int page = 0; page < count; ++page) {
            const QSizeF points = m_document.pagePointSize(page);
            sizes.push_back(points.width());
            sizes.push_back(points.height());
        }
        Write(Status::Ok);
        Write(qint32(count));
        WriteAll(sizes.data(), sizes.size() * sizeof(double));
    }

    void Render()
    {
        qint32 fields[8];
        if (!ReadAll(fields, sizeof fields))
            std::_Exit(1);
        const int page = fields[0];
        const QSize pageSize(fields[1], fields[2]);
        const QRect part(fields[3], fields[4], fields[5], fields[6]);
        const int bandRows = fields[7];
        if (m_document.status() != QPdfDocument::Status::Ready || page < 0 || page >= m_document.pageCount() ||
            pageSize.isEmpty() || part.isEmpty() || qint64(part.width()) * part.height() > MaxPartPixels ||
            bandRows < 0) {
            Write(Status::BadRequest);
            return;
        }
        QImage image = Draw(page, pageSize, part);
        if (image.size() != part.size()) {
            Write(Status::NoImage);
            return;
        }
        Write(Status::Ok);
        Write(qint32(image.width()));
        Write(qint32(image.height()));
        if (bandRows == 0)
            return;
        const size_t row = size_t(image.width()) * 4;
        for (int y = 0; y < image.height(); ++y)
            WriteAll(image.constScanLine(y), row);
    }

private:
    QImage Draw(int Page, QSize PageSize, QRect Part)
    {
        QPdfDocumentRenderOptions options;
        options.setScaledSize(PageSize);
        // QtPdf takes the clip's right and bottom edges (one pixel inside
        // it) as its far corner: a clip one pixel larger each way draws the
        // part at exactly the page's scale.
        options.setScaledClipRect(QRect(Part.topLeft(), Part.size() + QSize(1, 1)));
        QImage image = m_document.render(Page, Part.size(), options);
        if (image.isNull())
            return image;
        // Pages without a background of their own are drawn on white paper,
        // in place.
        image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        painter.fillRect(image.rect(), Qt::white);
        painter.end();
        // Opaque now: its pixels are 0xffRRGGBB as they stand.
        image = std::move(image).convertToFormat(QImage::Format_RGB32);
        if (image.bytesPerLine() != qsizetype(image.width()) * 4)
            return {};
        return image;
    }

    QByteArray m_bytes;
    QBuffer m_buffer;
    QPdfDocument m_document;
};

} // namespace

int main(int argc, char **argv)
{
    // Qt converts a large picture in several threads at once: they share
    // one heap and take small stacks, so that the address space they
    // reserve stays far within the limit (a thread per core, each with a
    // heap of 64 MB and a stack of 8 MB, would take most of it).
    mallopt(M_ARENA_MAX, 1);
    QThreadPool::globalInstance()->setStackSize(1 << 20);
    QCoreApplication app(argc, argv);
    const qint64 limit = argc > 1 ? QByteArray(argv[1]).toLongLong() : 0;
    auto helper = std::make_unique<Helper>();
    Write(LimitAddressSpace(limit) ? HelloLimited : Hello);
    for (;;) {
        Request request{};
        if (!Read(request))
            break;
        try {
            switch (request) {
            case Request::Load:
                helper->Load();
                break;
            case Request::Render:
                helper->Render();
                break;
            default:
                std::_Exit(1);
            }
        } catch (const std::bad_alloc &) {
            // Past the address-space limit: the program reads it as that.
            std::_Exit(ExitNoMemory);
        }
    }
    // Nothing is left to do; what QtPdf keeps is the system's to free.
    std::_Exit(0);
}
