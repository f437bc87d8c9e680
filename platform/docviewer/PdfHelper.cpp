#include "docviewer/PdfHelper.h"

#include "docviewer/PdfPageProtocol.h"
#include "widgets/WaitCursor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>

#include <algorithm>
#include <cmath>

namespace harkel::docviewer {

using namespace pdfpage;

namespace {

// How often the helper's memory is looked at while the program waits.
constexpr int PollMilliseconds = 10;

// The most memory the process has held, in bytes (its peak resident
// memory); -1 when it cannot be read.
qint64 PeakMemory(qint64 Pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(Pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// The wait cursor while the program waits for the helper, where there is a
// screen to show it on.
std::unique_ptr<WaitCursor> WaitCursorShown()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return std::make_unique<WaitCursor>();
    return nullptr;
}

// The longest one wait for the helper lasts: the time left, at most until
// its memory is looked at next.
int PollWait(QDeadlineTimer Deadline)
{
    return int(std::clamp<qint64>(Deadline.remainingTime(), 1, PollMilliseconds));
}

template <typename T>
void Append(QByteArray &Request, T Value)
{
    Request.append(reinterpret_cast<const char *>(&Value), sizeof Value);
}

} // namespace

PdfHelper::PdfHelper(PdfLimits Limits) : m_limits(Limits)
{
}

PdfHelper::~PdfHelper()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

QString PdfHelper::Program()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("harkel-pdfpage"));
}

bool PdfHelper::Running()
{
    // An end not yet heard of (the system ended it between pages) is
    // heard now, so that the next request goes to a new helper (QProcess
    // looks for it only when given a moment). A helper that is ending has
    // let go of its program before its parent is told: it is taken as
    // ended already, rather than sent a request it will never answer.
    return m_process && m_process->state() == QProcess::Running && !m_process->waitForFinished(1) &&
           !QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(m_process->processId())).isEmpty();
}

QDeadlineTimer PdfHelper::Deadline(QDeadlineTimer Within) const
{
    return std::min(QDeadlineTimer(std::max(1, m_limits.milliseconds)), Within);
}

void PdfHelper::Start(QDeadlineTimer Deadline)
{
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(Program());
    m_process->setArguments({QString::number(m_limits.bytes)});
    // What the helper says on its error output (a sanitizer's report) goes
    // where the program's own does.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_pending = 0;
    m_asked.clear();
    m_limited = false;
    m_process->start(QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (!m_process->waitForStarted(int(std::max<qint64>(1, Deadline.remainingTime()))))
        Fail(PdfHelperFailure::Missing);
    const quint32 hello = Receive<quint32>(Deadline);
    if (hello != Hello && hello != HelloLimited)
        Fail(PdfHelperFailure::Broken);
    m_limited = hello == HelloLimited;
}

int PdfHelper::Load(const QByteArray &Bytes, QDeadlineTimer Within)
{
    const auto cursor = WaitCursorShown();
    const QDeadlineTimer deadline = Deadline(Within);
    Start(deadline);
    QByteArray request;
    Append(request, Request::Load);
    Append(request, quint64(Bytes.size()));
    request.append(Bytes);
    Send(request, deadline);
    switch (Receive<Status>(deadline)) {
    case Status::Ok:
        break;
    case Status::Damaged:
        throw PdfHelperFailure{PdfHelperFailure::Damaged};
    case Status::NoPages:
        throw PdfHelperFailure{PdfHelperFailure::NoPages};
    default:
        Fail(PdfHelperFailure::Broken);
    }
    const qint32 count = Receive<qint32>(deadline);
    if (count < 1 || count > MaxPages)
        Fail(PdfHelperFailure::Broken);
    return count;
}

QList<QSizeF> PdfHelper::Sizes(int First, int Count, QDeadlineTimer Within)
{
    const auto cursor = WaitCursorShown();
    if (!m_process)
        Fail(PdfHelperFailure::Broken);
    // Answers come in the order asked: parts asked for ahead are passed over.
    while (!m_asked.empty())
        Render(m_asked.back().page, m_asked.back().pageSize, m_asked.back().part, m_asked.back().bandRows);
    PassOverRows();
    if (!Running())
        Ended();
    const QDeadlineTimer deadline = Deadline(Within);
    QByteArray request;
    Append(request, Request::Sizes);
    Append(request, qint32(First));
    Append(request, qint32(Count));
    Send(request, deadline);
    if (Receive<Status>(deadline) != Status::Ok)
        Fail(PdfHelperFailure::Broken);
    std::vector<double> sizes(size_t(Count) * 2);
    Receive(sizes.data(), qint64(sizes.size() * sizeof(double)), deadline);
    QList<QSizeF> pages;
    pages.reserve(Count);
    for (size_t i = 0; i < sizes.size(); i += 2) {
        // A page's size, as any PDF may give it: finite and at most 200
        // inches by the format's own rule, with room to spare.
        constexpr double MaxPoints = 1e6;
        if (!std::isfinite(sizes[i]) || !std::isfinite(sizes[i + 1]) || sizes[i] < 0 || sizes[i + 1] < 0 ||
            sizes[i] > MaxPoints || sizes[i + 1] > MaxPoints)
            Fail(PdfHelperFailure::Broken);
        pages.append(QSizeF(sizes[i], sizes[i + 1]));
    }
    return pages;
}

void PdfHelper::PassOverRows()
{
    // The rest of a part not read to its end (its reader failed).
    while (m_pending > 0) {
        char rest[65536];
        const qint64 size = std::min<qint64>(m_pending, sizeof rest);
        Receive(rest, size, Deadline());
        m_pending -= size;
    }
}

void PdfHelper::Ask(int Page, QSize PageSize, QRect Part, int BandRows)
{
    if (!m_process)
        Fail(PdfHelperFailure::Broken);
    if (!Running())
        Ended();
    QByteArray request;
    Append(request, Request::Render);
    for (const int field :
         {Page, PageSize.width(), PageSize.height(), Part.x(), Part.y(), Part.width(), Part.height(), BandRows})
        Append(request, qint32(field));
    Send(request, Deadline());
    m_asked.push_back({Page, PageSize, Part, BandRows});
}

bool PdfHelper::Render(int Page, QSize PageSize, QRect Part, int BandRows)
{
    const auto cursor = WaitCursorShown();
    const Asked wanted{Page, PageSize, Part, BandRows};
    if (std::find(m_asked.begin(), m_asked.end(), wanted) == m_asked.end())
        Ask(Page, PageSize, Part, BandRows);
    for (;;) {
        // The rest of a part not read to its end is passed over, and so
        // are parts asked for and no longer wanted.
        PassOverRows();
        const Asked asked = m_asked.front();
        m_asked.pop_front();
        const bool drawn = Answer(asked);
        if (asked == wanted)
            return drawn;
    }
}

bool PdfHelper::Answer(const Asked &Asked)
{
    // The time the page is drawn in counts from here: a page asked for
    // ahead is drawn while the program takes the one before.
    const QDeadlineTimer deadline = Deadline();
    switch (Receive<Status>(deadline)) {
    case Status::Ok:
        break;
    case Status::BadRequest:
        return false;
    case Status::NoImage:
        // QtPdf had no memory for the picture.
        Fail(PdfHelperFailure::Memory);
    default:
        Fail(PdfHelperFailure::Broken);
    }
    // Drawn: the rest is the helper's copying out what it holds.
    const qint32 width = Receive<qint32>(Deadline());
    const qint32 height = Receive<qint32>(Deadline());
    if (width != Asked.part.width() || height != Asked.part.height())
        Fail(PdfHelperFailure::Broken);
    m_pending = Asked.bandRows > 0 ? qint64(width) * height * 4 : 0;
    return true;
}

void PdfHelper::ReadRows(uchar *Data, int Width, int Rows, qsizetype BytesPerLine)
{
    const auto cursor = WaitCursorShown();
    const qint64 row = qint64(Width) * 4;
    if (Width < 1 || Rows < 1 || row * Rows > m_pending)
        Fail(PdfHelperFailure::Broken);
    const QDeadlineTimer deadline = Deadline();
    if (BytesPerLine == row) {
        Receive(Data, row * Rows, deadline);
    } else {
        for (int y = 0; y < Rows; ++y)
            Receive(Data + y * BytesPerLine, row, deadline);
    }
    m_pending -= row * Rows;
}

void PdfHelper::Send(const QByteArray &Request, QDeadlineTimer Deadline)
{
    if (m_process->write(Request) != Request.size())
        Ended();
    QElapsedTimer sinceCheck;
    sinceCheck.start();
    while (m_process->bytesToWrite() > 0) {
        if (Deadline.hasExpired())
            Fail(PdfHelperFailure::Time);
        if (!m_process->waitForBytesWritten(PollWait(Deadline)) && m_process->state() != QProcess::Running)
            Ended();
        Watch(sinceCheck);
    }
}

void PdfHelper::Receive(void *Data, qint64 Size, QDeadlineTimer Deadline)
{
    auto *at = static_cast<char *>(Data);
    QElapsedTimer sinceCheck;
    sinceCheck.start();
    for (;;) {
        const qint64 got = m_process->read(at, Size);
        if (got > 0) {
            at += got;
            Size -= got;
        }
        if (Size == 0)
            return;
        if (got < 0 || m_process->state() != QProcess::Running)
            Ended();
        Watch(sinceCheck);
        if (Deadline.hasExpired())
            Fail(PdfHelperFailure::Time);
        m_process->waitForReadyRead(PollWait(Deadline));
    }
}

void PdfHelper::Ended()
{
    // Past its address space (it says so, or is stopped by a signal where
    // it holds itself to the limit), or broken.
    m_process->waitForFinished(1000);
    const bool noMemory =
        m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() == ExitNoMemory : m_limited;
    Fail(noMemory ? PdfHelperFailure::Memory : PdfHelperFailure::Broken);
}

void PdfHelper::Watch(QElapsedTimer &SinceCheck)
{
    if (SinceCheck.elapsed() < PollMilliseconds)
        return;
    SinceCheck.restart();
    if (m_process->state() == QProcess::Running && PeakMemory(m_process->processId()) > m_limits.bytes)
        Fail(PdfHelperFailure::Memory);
}

void PdfHelper::Fail(PdfHelperFailure::Kind Kind)
{
    if (m_process) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
    m_pending = 0;
    m_asked.clear();
    throw PdfHelperFailure{Kind};
}

} // namespace harkel::docviewer
