// Printing to a PDF file on a disk that fills: the print fails with its
// reason, leaves no cut file and keeps a file it would have replaced, and
// the next print with the same printer writes a sound file. A small tmpfs
// mounted for the test is the full disk.

#include "AttachSamples.h"
#include "FakePrompter.h"
#include "TempDir.h"

#include "documents/DocAttachViewerU.h"
#include "docviewer/DocumentPrinter.h"
#include "variant/Error.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QPrinter>
#include <QRandomGenerator>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <tuple>

using namespace harkel;
using harkel::test::FakePrompter;

namespace {

// A tmpfs of 256 KiB mounted on a folder for the life of the object.
class SmallDisk {
public:
    SmallDisk()
    {
        const QByteArray path = QFile::encodeName(m_dir.path());
        if (::mount("tmpfs", path.constData(), "tmpfs", 0, "size=256k") == 0)
            m_mounted = true;
        else
            m_error = std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    const std::string &error() const { return m_error; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // The names of the files on the disk.
    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }

private:
    test::TempDir m_dir;
    bool m_mounted = false;
    std::string m_error;
};

// A picture of noise, which no compression makes small: printed, it takes
// more than the small disk holds.
QByteArray NoisePng()
{
    QImage image(600, 600, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The pages of a PDF file a reader opens; -1 when it opens none.
int PagesOf(const QString &file)
{
    QPdfDocument document;
    return document.load(file) == QPdfDocument::Error::None ? document.pageCount() : -1;
}

const QByteArray OldFile = "an earlier print, kept";

class DocumentPrintFailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!disk.mounted())
            GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk.error() << "); CI runs this as root";
        QFile old(disk.filePath(QStringLiteral("printed.pdf")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.write(OldFile), OldFile.size());
    }

    // The small disk holds the earlier print alone, as it was.
    void ExpectDiskAsItWas() const
    {
        EXPECT_EQ(disk.files(), QStringList{QStringLiteral("printed.pdf")});
        QFile old(disk.filePath(QStringLiteral("printed.pdf")));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), OldFile);
    }

    SmallDisk disk;
    test::TempDir dir;
    const QByteArray noise = NoisePng();
};

TEST_F(DocumentPrintFailTest, APrintThatFillsTheDiskFailsAndTheNextOneWithTheSamePrinterWorks)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    docviewer::DocumentPrinter documentPrinter;

    printer.setOutputFileName(dir.filePath(QStringLiteral("first.pdf")));
    documentPrinter.Print(noise, printer, QString());
    EXPECT_EQ(PagesOf(dir.filePath(QStringLiteral("first.pdf"))), 1);

    const QString full = disk.filePath(QStringLiteral("printed.pdf"));
    printer.setOutputFileName(full);
    try {
        documentPrinter.Print(noise, printer, QString());
        ADD_FAILURE() << "a print that did not fit on the disk returned normally";
    } catch (const Error &e) {
        const QString message = QString::fromStdString(e.what());
        EXPECT_TRUE(message.contains(QStringLiteral("printed.pdf"))) << e.what();
        EXPECT_TRUE(message.contains(QStringLiteral("جای خالی"))) << e.what();
    }
    ExpectDiskAsItWas();

    // The same printer, to a disk with room, and for another document.
    for (const auto &[name, bytes, pages] :
         {std::tuple{"second.pdf", noise, 1}, std::tuple{"third.pdf", test::SamplePdf(3), 3}}) {
        SCOPED_TRACE(name);
        printer.setOutputFileName(dir.filePath(QString::fromLatin1(name)));
        documentPrinter.Print(bytes, printer, QString());
        EXPECT_EQ(PagesOf(dir.filePath(QString::fromLatin1(name))), pages);
    }
}

TEST_F(DocumentPrintFailTest, TheAttachmentFrameReportsTheFailedPrintAndPrintsAgain)
{
    FakePrompter prompter;
    ScopedPrompter scoped{prompter};
    TDocAttachViewerF viewer;
    viewer.SetItemPermistion(QStringLiteral("Print"), true);
    QToolButton *print = viewer.frmDocViewerAttach1->tbPrint;

    viewer.LoadFromStream(noise, QStringLiteral(".png"));
    prompter.AnswerPrint(true, dir.filePath(QStringLiteral("first.pdf")));
    print->click();
    EXPECT_EQ(PagesOf(dir.filePath(QStringLiteral("first.pdf"))), 1);

    prompter.AnswerPrint(true, disk.filePath(QStringLiteral("printed.pdf"))).Answer(mrOk);
    print->click();
    ASSERT_EQ(prompter.Calls().size(), 3u);
    const FakePrompter::Call &shown = prompter.Calls().back();
    EXPECT_EQ(shown.kind, FakePrompter::Kind::Message);
    EXPECT_EQ(shown.type, TMsgDlgType::mtError);
    EXPECT_TRUE(shown.message.contains(QStringLiteral("printed.pdf"))) << shown.message.toStdString();
    EXPECT_TRUE(shown.message.contains(QStringLiteral("جای خالی"))) << shown.message.toStdString();
    ExpectDiskAsItWas();

    prompter.AnswerPrint(true, dir.filePath(QStringLiteral("second.pdf")));
    print->click();
    EXPECT_EQ(PagesOf(dir.filePath(QStringLiteral("second.pdf"))), 1);

    viewer.LoadFromStream(test::SamplePdf(2), QStringLiteral(".pdf"));
    prompter.AnswerPrint(true, dir.filePath(QStringLiteral("third.pdf")));
    print->click();
    EXPECT_EQ(PagesOf(dir.filePath(QStringLiteral("third.pdf"))), 2);
    EXPECT_TRUE(prompter.ScriptDone());
}

// The file is written by a printer of its own: what the user chose for the
// file in the print dialog (its colours, the PDF version) holds in it as it
// did, and each version's file is taken as whole.
TEST(DocumentPrintFileTest, TheFileKeepsThePrintersColourModeAndPdfVersion)
{
    test::TempDir dir;
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");

    const struct {
        QPrinter::ColorMode mode;
        QPagedPaintDevice::PdfVersion version;
        const char *header;
    } cases[] = {
        {QPrinter::Color, QPagedPaintDevice::PdfVersion_1_4, "%PDF-1.4"},
        {QPrinter::GrayScale, QPagedPaintDevice::PdfVersion_1_4, "%PDF-1.4"},
        {QPrinter::Color, QPagedPaintDevice::PdfVersion_1_6, "%PDF-1.6"},
        {QPrinter::Color, QPagedPaintDevice::PdfVersion_A1b, "%PDF-1.4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.version);
        const QString file = dir.filePath(QStringLiteral("printed.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setColorMode(c.mode);
        printer.setPdfVersion(c.version);
        docviewer::DocumentPrinter().Print(png, printer, QString());
        EXPECT_TRUE(dir.readFile(QStringLiteral("printed.pdf")).startsWith(c.header));
        QPdfDocument document;
        ASSERT_EQ(document.load(file), QPdfDocument::Error::None);
        const QColor middle = document.render(0, QSize(40, 40)).pixelColor(20, 20);
        if (c.mode == QPrinter::GrayScale) {
            EXPECT_NEAR(middle.red(), middle.green(), 2);
        } else {
            EXPECT_GT(middle.red(), 200);
            EXPECT_LT(middle.green(), 50);
        }
    }
}

} // namespace
