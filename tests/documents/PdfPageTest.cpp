// PDF pages drawn by the helper process within its limits: the smallest
// files that ask QtPdf for the most work are stopped with their reason, for
// viewing and for printing, while the program lives on and the next page, or
// the next document, shows; real documents show and print as QtPdf draws
// them.

#include "AttachSamples.h"
#include "PdfSamples.h"
#include "TempDir.h"

#include "docviewer/DocumentViewer.h"
#include "docviewer/PageSource.h"
#include "docviewer/PdfPageProtocol.h"
#include "docviewer/PdfPageSource.h"
#include "text/FarsiText.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace harkel;
using namespace harkel::docviewer;
using namespace harkel::test;

namespace {

// Limits that keep the tests short: a second and 256 MB.
const PdfLimits Short{1000, 256LL * 1024 * 1024};
// What the program may take beyond a limit before it has ended the helper
// and carried on (the helper started, the page's reason shown), in a
// sanitizer build on a busy machine.
constexpr qint64 Slack = 2000;

bool IsStopReason(const QString &Reason, const PdfLimits &Limits)
{
    return Reason == PdfPageSource::TimeReason(Limits) || Reason == PdfPageSource::MemoryReason(Limits);
}

// A viewer of 600 x 700 shown, with the limits.
std::unique_ptr<DocumentViewer> ShownViewer(const PdfLimits &Limits)
{
    auto viewer = std::make_unique<DocumentViewer>();
    viewer->resize(600, 700);
    viewer->SetPdfLimits(Limits);
    viewer->show();
    return viewer;
}

// The viewer's page as drawn now, and the reason over it once the paint
// has told the viewer.
QImage Drawn(DocumentViewer &Viewer)
{
    const QImage image = Viewer.widget()->grab().toImage();
    QCoreApplication::processEvents();
    return image;
}

QColor Centre(const QImage &Image)
{
    return Image.pixelColor(Image.width() / 2, Image.height() / 2);
}

// The page drawn by QtPdf in this process, as the viewer draws it: on white.
QImage InProcess(const QByteArray &Bytes, int Page, QSize Size)
{
    QByteArray bytes = Bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QPdfDocumentRenderOptions options;
    options.setScaledSize(Size);
    options.setScaledClipRect(QRect(QPoint(0, 0), Size + QSize(1, 1)));
    QImage image(Size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, document.render(Page, Size, options));
    return image;
}

// The share of pixels of the images (of one size) that differ by more than
// Tolerance in a colour.
double Differing(const QImage &A, const QImage &B, int Tolerance)
{
    if (A.size() != B.size())
        return 1;
    const QImage a32 = A.convertToFormat(QImage::Format_RGB32);
    const QImage b32 = B.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x) {
            const QRgb a = reinterpret_cast<const QRgb *>(a32.constScanLine(y))[x];
            const QRgb b = reinterpret_cast<const QRgb *>(b32.constScanLine(y))[x];
            if (std::abs(qRed(a) - qRed(b)) > Tolerance || std::abs(qGreen(a) - qGreen(b)) > Tolerance ||
                std::abs(qBlue(a) - qBlue(b)) > Tolerance)
                ++differing;
        }
    return double(differing) / (qint64(A.width()) * A.height());
}

// The mean difference of the images' colours (of one size), in levels.
double MeanDifference(const QImage &A, const QImage &B)
{
    if (A.size() != B.size() || A.isNull())
        return 255;
    const QImage a32 = A.convertToFormat(QImage::Format_RGB32);
    const QImage b32 = B.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x) {
            const QRgb a = reinterpret_cast<const QRgb *>(a32.constScanLine(y))[x];
            const QRgb b = reinterpret_cast<const QRgb *>(b32.constScanLine(y))[x];
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    return sum / (3.0 * A.width() * A.height());
}

bool IsBlue(const QColor &Colour)
{
    return Colour.blue() > 230 && Colour.red() < 25 && Colour.green() < 25;
}

struct Costly {
    const char *name;
    std::function<void(PdfWriter &)> add;
};

const Costly CostlyPages[] = {
    {"forms 8 times, 6 levels deep", [](PdfWriter &w) { AddNestedFormsPage(w, 8, 6); }},
    {"forms 8 times, 7 levels deep", [](PdfWriter &w) { AddNestedFormsPage(w, 8, 7); }},
    {"forms 16 times, 6 levels deep", [](PdfWriter &w) { AddNestedFormsPage(w, 16, 6); }},
    {"3 million page-sized fills", [](PdfWriter &w) { AddFillsPage(w, 3000000); }},
    {"1-bit picture of 65500 x 65500", [](PdfWriter &w) { AddHugeBitmapPage(w, 65500); }},
};

// Each costly page is stopped within the limit, with its reason over the
// view, and remembered: drawn again, it says so at once. The program goes
// on: the next page (a new helper started for it) and a document opened
// afterwards show. Printing the document is refused with the reason before
// the job begins, and leaves no file.
TEST(PdfPageTest, ACostlyPageIsStoppedWithItsReasonAndTheRestShows)
{
    const TempDir dir;
    for (const Costly &c : CostlyPages) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = CostlyThenBlue(c.add);
        EXPECT_LT(bytes.size(), 2 * 1024 * 1024);

        const std::unique_ptr<DocumentViewer> viewer = ShownViewer(Short);
        QElapsedTimer timer;
        timer.start();
        ASSERT_NO_THROW(viewer->Load(bytes));
        EXPECT_LT(timer.elapsed(), Short.milliseconds + Slack);
        EXPECT_EQ(viewer->PageCount(), 2);

        timer.restart();
        QImage drawn = Drawn(*viewer);
        EXPECT_LT(timer.elapsed(), Short.milliseconds + Slack);
        EXPECT_TRUE(IsStopReason(viewer->PageError(), Short)) << viewer->PageError().toStdString();
        EXPECT_EQ(Centre(drawn), QColor(Qt::white));

        // Drawn again (a repaint, another zoom): refused at once.
        timer.restart();
        viewer->ZoomIn();
        drawn = Drawn(*viewer);
        EXPECT_LT(timer.elapsed(), Short.milliseconds / 2);
        EXPECT_TRUE(IsStopReason(viewer->PageError(), Short));

        viewer->NextPage();
        drawn = Drawn(*viewer);
        EXPECT_TRUE(viewer->PageError().isEmpty()) << viewer->PageError().toStdString();
        EXPECT_TRUE(IsBlue(Centre(drawn))) << Centre(drawn).name().toStdString();

        viewer->Load(TinyPdf(QSizeF(600, 600)));
        drawn = Drawn(*viewer);
        EXPECT_TRUE(viewer->PageError().isEmpty());
        EXPECT_EQ(Centre(drawn), QColor(Qt::red));

        const QString file = dir.filePath(QStringLiteral("printed.pdf"));
        timer.restart();
        const QString failure = PrintFailure(bytes, file, Short);
        EXPECT_LT(timer.elapsed(), 2 * Short.milliseconds + Slack);
        EXPECT_TRUE(IsStopReason(failure, Short)) << failure.toStdString();
        EXPECT_FALSE(QFile::exists(file));
    }
}

// At the limits the program has (five seconds, a gigabyte), a page of two
// million squares is stopped as well, within them.
TEST(PdfPageTest, ACostlyPageIsStoppedAtTheProgramsOwnLimits)
{
    const PdfLimits limits;
    EXPECT_EQ(limits.milliseconds, 5000);
    EXPECT_EQ(limits.bytes, 1024LL * 1024 * 1024);
    const QByteArray bytes = CostlyThenBlue([](PdfWriter &w) { AddNestedFormsPage(w, 8, 7); });
    const std::unique_ptr<DocumentViewer> viewer = ShownViewer(limits);
    viewer->Load(bytes);
    QElapsedTimer timer;
    timer.start();
    Drawn(*viewer);
    EXPECT_LT(timer.elapsed(), limits.milliseconds + Slack);
    EXPECT_TRUE(IsStopReason(viewer->PageError(), limits)) << viewer->PageError().toStdString();
    viewer->NextPage();
    EXPECT_TRUE(IsBlue(Centre(Drawn(*viewer))));
}

// A page cheap to draw small but costly at the size printed (a thousand
// fills of the page: milliseconds on screen, seconds at 300 dpi) shows, and
// its print is refused before the job begins, leaving no file.
TEST(PdfPageTest, APageCostlyOnlyAtTheSizePrintedIsRefusedForPrinting)
{
    const TempDir dir;
    const QByteArray bytes = CostlyThenBlue([](PdfWriter &w) { AddFillsPage(w, 1000); });
    const std::unique_ptr<DocumentViewer> viewer = ShownViewer(Short);
    viewer->Load(bytes);
    EXPECT_EQ(Centre(Drawn(*viewer)), QColor(Qt::black));
    EXPECT_TRUE(viewer->PageError().isEmpty()) << viewer->PageError().toStdString();

    const QString file = dir.filePath(QStringLiteral("printed.pdf"));
    const QString failure = PrintFailure(bytes, file, Short);
    EXPECT_EQ(failure, PdfPageSource::TimeReason(Short)) << failure.toStdString();
    EXPECT_FALSE(QFile::exists(file));
    // The blue page alone prints.
    EXPECT_EQ(PrintFailure(bytes, file, Short, QStringLiteral("2-2")), QString());
    EXPECT_TRUE(QFile::exists(file));
}

// The process ids of this program's children running the program.
QList<qint64> Children(const QString &Program)
{
    QList<qint64> found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &pid : children.readAll().split(' ')) {
            if (pid.trimmed().isEmpty())
                continue;
            if (QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(QString::fromLatin1(pid.trimmed()))) ==
                QFileInfo(Program).canonicalFilePath())
                found << pid.trimmed().toLongLong();
        }
    }
    return found;
}

// The helper of the viewer: its process id, found among the program's
// children that run the helper and were not there before.
qint64 NewHelper(const QString &Helper, const QList<qint64> &Before)
{
    QList<qint64> running = Children(Helper);
    for (const qint64 pid : Before)
        running.removeAll(pid);
    return running.size() == 1 ? running.front() : -1;
}

// The helper ended from outside (the system short of memory ends it),
// between pages or while it draws one, is started again for the next page;
// the page it was drawing is one that cannot be read, with a reason, and
// the program goes on. The viewer's helper is one process for the open
// document, ended with it.
TEST(PdfPageTest, AHelperEndedFromOutsideIsStartedAgain)
{
    const QString helper = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("harkel-pdfpage"));
    ASSERT_TRUE(QFile::exists(helper));
    const QList<qint64> before = Children(helper);
    QByteArray blue;
    {
        PdfWriter writer;
        AddBluePage(writer);
        AddBluePage(writer);
        blue = writer.Finish();
    }
    {
        const std::unique_ptr<DocumentViewer> viewer = ShownViewer(Short);
        viewer->Load(blue);
        EXPECT_TRUE(IsBlue(Centre(Drawn(*viewer))));
        const qint64 pid = NewHelper(helper, before);
        ASSERT_GT(pid, 0);
        ::kill(pid_t(pid), SIGKILL);
        QElapsedTimer wait;
        wait.start();
        while (QFile::exists(QStringLiteral("/proc/%1/exe").arg(pid)) && !wait.hasExpired(2000))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

        viewer->NextPage();
        EXPECT_TRUE(IsBlue(Centre(Drawn(*viewer))));
        EXPECT_TRUE(viewer->PageError().isEmpty()) << viewer->PageError().toStdString();
    }
    EXPECT_EQ(Children(helper).size(), before.size());
    {
        // Limits far off: only its end stops the page of two million squares.
        const std::unique_ptr<DocumentViewer> viewer = ShownViewer({60000, 8LL << 30});
        viewer->Load(CostlyThenBlue([](PdfWriter &w) { AddNestedFormsPage(w, 8, 7); }));
        const qint64 pid = NewHelper(helper, before);
        ASSERT_GT(pid, 0);
        std::thread ender([pid] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::kill(pid_t(pid), SIGKILL);
        });
        QElapsedTimer timer;
        timer.start();
        const QImage drawn = Drawn(*viewer);
        ender.join();
        EXPECT_LT(timer.elapsed(), Slack);
        EXPECT_FALSE(viewer->PageError().isEmpty());
        EXPECT_EQ(Centre(drawn), QColor(Qt::white));
        viewer->NextPage();
        EXPECT_TRUE(IsBlue(Centre(Drawn(*viewer))));
        EXPECT_TRUE(viewer->PageError().isEmpty()) << viewer->PageError().toStdString();
    }
    EXPECT_EQ(Children(helper).size(), before.size());
}

// A helper whose program is gone (the program crashed or was killed while
// the helper drew a costly page) ends with it, rather than drawing on
// unwatched. Its parent here is a shell that is killed while the helper
// draws a page of two million squares, read from a file of requests.
TEST(PdfPageTest, AHelperEndsWithItsProgram)
{
    const QString helper = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("harkel-pdfpage"));
    const TempDir dir;
    const QByteArray bytes = CostlyThenBlue([](PdfWriter &w) { AddNestedFormsPage(w, 8, 7); });
    QByteArray requests;
    const auto append = [&requests](auto Value) {
        requests.append(reinterpret_cast<const char *>(&Value), sizeof Value);
    };
    append(pdfpage::Request::Load);
    append(quint64(bytes.size()));
    requests += bytes;
    append(pdfpage::Request::Render);
    for (const qint32 field : {0, 2000, 2000, 0, 0, 2000, 2000, 0})
        append(field);
    const QString requestFile = dir.filePath(QStringLiteral("requests"));
    {
        QFile file(requestFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(requests), requests.size());
    }

    // The helper, orphaned, becomes this program's child, to be reaped here.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    QProcess parent;
    parent.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("\"$0\" 0 <\"$1\" >/dev/null & echo $!; exec sleep 60"), helper,
                  requestFile});
    ASSERT_TRUE(parent.waitForReadyRead(5000));
    const pid_t pid = pid_t(parent.readLine().trimmed().toLongLong());
    ASSERT_GT(pid, 0);
    // Well into the page.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto ended = [pid] { return ::waitpid(pid, nullptr, WNOHANG) == pid; };
    EXPECT_FALSE(ended());
    parent.kill();
    parent.waitForFinished(5000);
    QElapsedTimer timer;
    timer.start();
    bool gone = false;
    while (!(gone = ended()) && !timer.hasExpired(1000))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!gone) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_TRUE(gone);
}

// Without the helper beside the program, a PDF is refused at once with the
// reason, which names the helper's path whole, left to right, within the
// Persian text. The test runs itself as a link to its program in a folder
// without the helper.
TEST(PdfPageTest, AMissingHelperIsToldAtOnceWithItsPath)
{
    const QString helper = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("harkel-pdfpage"));
    if (!QFile::exists(helper)) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(LoadFailure(TinyPdf(LetterPoints)),
                  QStringLiteral("برنامه رسم صفحه‌های PDF اجرا نشد: ") +
                      LeftToRightIsolate(helper));
        EXPECT_LT(timer.elapsed(), 1000);
        const TempDir dir;
        const QString file = dir.filePath(QStringLiteral("printed.pdf"));
        EXPECT_EQ(PrintFailure(TinyPdf(LetterPoints), file),
                  QStringLiteral("برنامه رسم صفحه‌های PDF اجرا نشد: ") +
                      LeftToRightIsolate(helper));
        EXPECT_FALSE(QFile::exists(file));
        return;
    }
    QTemporaryDir dir(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("no-helper-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    if (::link(QFile::encodeName(QCoreApplication::applicationFilePath()).constData(),
               QFile::encodeName(program).constData()) != 0) {
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), program));
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, {QStringLiteral("--gtest_filter=PdfPageTest.AMissingHelperIsToldAtOnceWithItsPath")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// Real documents: a dense drawing of 200,000 strokes and pages of text show
// as QtPdf draws them in the program's own process, and print: each printed
// page, read back, looks as its page of the document does, and more so than
// any other page printed with it (a page drawn ahead while the one before is
// printed comes in its place).
TEST(PdfPageTest, RealDocumentsShowAndPrintAsQtPdfDrawsThem)
{
    const TempDir dir;
    PdfWriter drawing;
    AddDenseDrawingPage(drawing, 200000);
    const struct {
        const char *name;
        QByteArray bytes;
        QList<int> shown; // pages, from 0
        int printFrom;    // from 1
        int printTo;
    } cases[] = {
        {"dense drawing", drawing.Finish(), {0}, 1, 1},
        // Past the pages whose sizes the viewer reads at once (64).
        {"text", TextPdf(70), {0, 69}, 63, 66},
    };
    // The program's own memory limit, and time to spare: the sanitizer
    // build, beside the rest of the suite, draws far slower than a user's
    // program does (viewer_bench measures the real times against the
    // limit).
    const PdfLimits limits{60000, PdfLimits().bytes};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<DocumentViewer> viewer = ShownViewer(limits);
        viewer->Load(c.bytes);
        for (const int page : c.shown) {
            SCOPED_TRACE(page);
            viewer->GoToPage(page);
            const QImage shown = Drawn(*viewer);
            EXPECT_TRUE(viewer->PageError().isEmpty()) << viewer->PageError().toStdString();
            EXPECT_LE(Differing(shown, InProcess(c.bytes, page, shown.size()), 2), 0.001);
            // Not a blank page.
            QImage white(shown.size(), QImage::Format_RGB32);
            white.fill(Qt::white);
            EXPECT_GT(Differing(shown, white, 0), 0.001);
        }

        const QString file = dir.filePath(QStringLiteral("printed.pdf"));
        ASSERT_EQ(PrintFailure(c.bytes, file, limits, QStringLiteral("%1-%2").arg(c.printFrom).arg(c.printTo)),
                  QString());
        QFile printed(file);
        ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
        QByteArray paperBytes = printed.readAll();
        QBuffer buffer(&paperBytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument paperDocument;
        paperDocument.load(&buffer);
        ASSERT_EQ(paperDocument.pageCount(), c.printTo - c.printFrom + 1);
        // At the pixels it is printed at (300 dpi), the printed picture is
        // what QtPdf draws of the page; the PDF printer compresses it as a
        // JPEG, whose losses a quarter of the size averages away.
        const QSize atPrint = (paperDocument.pagePointSize(0) * 300 / 72).toSize();
        const auto quarter = [](const QImage &Image) {
            return Image.scaled(Image.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        };
        QList<QImage> pages;
        for (int page = c.printFrom; page <= c.printTo; ++page)
            pages << quarter(InProcess(c.bytes, page - 1, atPrint));
        for (int i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE(c.printFrom + i);
            const QImage paper = quarter(InProcess(paperBytes, i, atPrint));
            QImage white(paper.size(), QImage::Format_RGB32);
            white.fill(Qt::white);
            const double difference = MeanDifference(paper, pages[i]);
            EXPECT_LT(difference, MeanDifference(white, pages[i]) / 5);
            for (int other = 0; other < pages.size(); ++other) {
                if (other != i) {
                    EXPECT_LT(difference, MeanDifference(paper, pages[other]));
                }
            }
        }
    }
}

} // namespace
