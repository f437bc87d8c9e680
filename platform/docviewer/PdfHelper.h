#pragma once

// The program's end of one PDF page helper process (harkel-pdfpage, beside
// the program): starts it, sends it requests and reads its answers, within
// the limits. While it waits it polls the helper's memory; past the time or
// the memory it ends the helper and throws. The program waits for nothing
// longer than the time limit (and the helper's start) and never takes more
// of its own memory than the part it reads.

#include "docviewer/PdfLimits.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QRect>
#include <QSizeF>

#include <deque>
#include <memory>

class QElapsedTimer;
class QProcess;

namespace harkel::docviewer {

// Why the helper did not answer.
struct PdfHelperFailure {
    enum Kind {
        Time,    // past the time limit
        Memory,  // past the memory limit
        Broken,  // it ended, or answered what it could not have meant
        Missing, // it could not be started
        Damaged, // it could not read the bytes as a PDF
        NoPages, // a PDF without pages
    };
    Kind kind;
};

class PdfHelper {
public:
    explicit PdfHelper(PdfLimits Limits);
    ~PdfHelper();
    PdfHelper(const PdfHelper &) = delete;
    PdfHelper &operator=(const PdfHelper &) = delete;

    // Whether it can take a request: started and not ended.
    bool Running();
    // Starts the helper and has it open the document; gives its page
    // count. Throws PdfHelperFailure. Within, when given, ends the wait
    // sooner than the time limit (opening a document and reading its first
    // pages' sizes are one wait).
    int Load(const QByteArray &Bytes, QDeadlineTimer Within = QDeadlineTimer::Forever);
    // The sizes in points of Count pages from First. Throws
    // PdfHelperFailure.
    QList<QSizeF> Sizes(int First, int Count, QDeadlineTimer Within = QDeadlineTimer::Forever);
    // Has the helper draw the part of the page drawn at PageSize pixels;
    // once drawn, its rows are read by ReadRows, BandRows at a time (none
    // when BandRows is 0: the page is only drawn). False when QtPdf drew
    // nothing there (no such page, an empty part). Throws PdfHelperFailure.
    bool Render(int Page, QSize PageSize, QRect Part, int BandRows);
    // Asks the helper to draw the part, without waiting: Render with the
    // same values takes the answer, the helper drawing it meanwhile.
    // Throws PdfHelperFailure.
    void Ask(int Page, QSize PageSize, QRect Part, int BandRows);
    // Reads the next Rows rows of the part drawn (Width 32-bit pixels each)
    // into Data, whose rows are BytesPerLine apart. Throws PdfHelperFailure.
    void ReadRows(uchar *Data, int Width, int Rows, qsizetype BytesPerLine);

    // The helper's program, beside the running program.
    static QString Program();

private:
    // A part asked for and not yet answered.
    struct Asked {
        int page;
        QSize pageSize;
        QRect part;
        int bandRows;
        bool operator==(const Asked &) const = default;
    };

    void Start(QDeadlineTimer Deadline);
    // Reads the rest of the rows of the part drawn, unread.
    void PassOverRows();
    // Reads the answer to the part asked for; false when nothing is drawn.
    bool Answer(const Asked &Asked);
    void Send(const QByteArray &Request, QDeadlineTimer Deadline);
    void Receive(void *Data, qint64 Size, QDeadlineTimer Deadline);
    template <typename T>
    T Receive(QDeadlineTimer Deadline)
    {
        T value{};
        Receive(&value, sizeof value, Deadline);
        return value;
    }
    // Ends the helper and throws why.
    [[noreturn]] void Fail(PdfHelperFailure::Kind Kind);
    // The helper has ended (or is ending) by itself: throws why.
    [[noreturn]] void Ended();
    // Throws past the memory limit, looking at the helper's memory when
    // the poll's time has passed since SinceCheck (then restarted).
    void Watch(QElapsedTimer &SinceCheck);
    // A wait's end: the time limit from now, or Within when sooner.
    QDeadlineTimer Deadline(QDeadlineTimer Within = QDeadlineTimer::Forever) const;

    PdfLimits m_limits;
    std::unique_ptr<QProcess> m_process;
    // It holds its own address space to the limit.
    bool m_limited = false;
    // Bytes of the rows of the part drawn that are still to be read.
    qint64 m_pending = 0;
    // The parts asked for, in the order the helper answers.
    std::deque<Asked> m_asked;
};

} // namespace harkel::docviewer
