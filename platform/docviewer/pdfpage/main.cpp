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
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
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

// What the helper answers, written in order by a thread of its own, so that
// the next page asked for is drawn while the program takes the rows of the
// one before. Holds at most two answers: the one being written and the
// next.
class Answers {
public:
    Answers() : m_thread([this] { WriteAnswers(); }) {}
    ~Answers()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // Head, then the image's rows when Rows is set.
    void Add(QByteArray Head, QImage Image = QImage(), bool Rows = false)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.size() < 2; });
        m_queue.push_back({std::move(Head), std::move(Image), Rows});
        m_changed.notify_all();
    }

private:
    struct Answer {
        QByteArray head;
        QImage image;
        bool rows = false;
    };

    void WriteAnswers()
    {
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_ending || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            const Answer answer = m_queue.front();
            lock.unlock();
            WriteAll(answer.head.constData(), size_t(answer.head.size()));
            if (answer.rows) {
                const size_t row = size_t(answer.image.width()) * 4;
                for (int y = 0; y < answer.image.height(); ++y)
                    WriteAll(answer.image.constScanLine(y), row);
            }
            lock.lock();
            m_queue.pop_front();
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Answer> m_queue;
    bool m_ending = false;
    std::thread m_thread;
};

template <typename T>
void Append(QByteArray &Head, T Value)
{
    Head.append(reinterpret_cast<const char *>(&Value), sizeof Value);
}

QByteArray Head(Status Value)
{
    QByteArray head;
    Append(head, Value);
    return head;
}

class Helper {
public:
    explicit Helper(Answers &Out) : m_out(Out) {}

    void Load()
    {
        quint64 length = 0;
        if (!Read(length) || length > quint64(1) << 32)
            std::_Exit(1);
        m_kept = {};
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
            m_out.Add(Head(Status::Damaged));
            return;
        }
        const int count = m_document.pageCount();
        if (count < 1 || count > MaxPages) {
            m_out.Add(Head(count < 1 ? Status::NoPages : Status::Damaged));
            return;
        }
        QByteArray head = Head(Status::Ok);
        Append(head, qint32(count));
        m_out.Add(std::move(head));
    }

    void Sizes()
    {
        qint32 fields[2];
        if (!ReadAll(fields, sizeof fields))
            std::_Exit(1);
        const int first = fields[0];
        const int count = fields[1];
        if (m_document.status() != QPdfDocument::Status::Ready || first < 0 || count < 1 ||
            first >= m_document.pageCount() || count > m_document.pageCount() - first) {
            m_out.Add(Head(Status::BadRequest));
            return;
        }
        QByteArray head = Head(Status::Ok);
        for (int page = first; page < first + count; ++page) {
            const QSizeF points = m_document.pagePointSize(page);
            Append(head, points.width());
            Append(head, points.height());
        }
        m_out.Add(std::move(head));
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
            m_out.Add(Head(Status::BadRequest));
            return;
        }
        // A page drawn without sending it (the printer reads every page
        // through first, the first page last) is kept for the request
        // that takes it.
        QImage image;
        if (m_kept.page == page && m_kept.pageSize == pageSize && m_kept.part == part)
            image = std::move(m_kept.image);
        m_kept = {};
        if (image.isNull())
            image = Draw(page, pageSize, part);
        if (image.size() != part.size()) {
            m_out.Add(Head(Status::NoImage));
            return;
        }
        QByteArray head = Head(Status::Ok);
        Append(head, qint32(image.width()));
        Append(head, qint32(image.height()));
        if (bandRows == 0) {
            m_out.Add(std::move(head));
            m_kept = {page, pageSize, part, std::move(image)};
        } else {
            m_out.Add(std::move(head), std::move(image), true);
        }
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

    // The last page drawn and not sent.
    struct Kept {
        int page = -1;
        QSize pageSize;
        QRect part;
        QImage image;
    };

    Answers &m_out;
    Kept m_kept;
    QByteArray m_bytes;
    QBuffer m_buffer;
    QPdfDocument m_document;
};

// Answers each request until the program's end of the pipe closes.
void Serve(Answers &Out, qint64 Limit)
{
    auto helper = std::make_unique<Helper>(Out);
    const quint32 hello = LimitAddressSpace(Limit) ? HelloLimited : Hello;
    Out.Add(QByteArray(reinterpret_cast<const char *>(&hello), sizeof hello));
    for (;;) {
        Request request{};
        if (!Read(request))
            return;
        try {
            switch (request) {
            case Request::Load:
                helper->Load();
                break;
            case Request::Render:
                helper->Render();
                break;
            case Request::Sizes:
                helper->Sizes();
                break;
            default:
                std::_Exit(1);
            }
        } catch (const std::bad_alloc &) {
            // Past the address-space limit: the program reads it as that.
            std::_Exit(ExitNoMemory);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Ended with the program that started it: a helper whose program is
    // gone (crashed, killed) while it draws a costly page would draw on,
    // unwatched, for as long as the page takes. Gone before this, it left
    // the input at its end, and the helper ends at its first read.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Qt converts a large picture in several threads at once: they share
    // one heap and take small stacks, so that the address space they
    // reserve stays far within the limit (a thread per core, each with a
    // heap of 64 MB and a stack of 8 MB, would take most of it).
    mallopt(M_ARENA_MAX, 1);
    QThreadPool::globalInstance()->setStackSize(1 << 20);
    QCoreApplication app(argc, argv);
    {
        // The writer's thread starts before the limit is set, so that its
        // stack is within what the limit counts from.
        Answers answers;
        Serve(answers, argc > 1 ? QByteArray(argv[1]).toLongLong() : 0);
        // Leaving, the answers are written to their end.
    }
    // What QtPdf keeps is the system's to free.
    std::_Exit(0);
}
