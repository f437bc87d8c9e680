// The import's stages against a real ztserver where they go wrong: a sample
// made in the middle of an import, a file changed or damaged after its
// check, a save stopped by an exception or by the user, a second pass over
// the save stage, the page's own lock and confirmation handler.

#include "ImportTestSupport.h"

#include "documents/ImportDM.h"

#include <QFile>

using namespace harkel;
using namespace harkel::test;

namespace {

// Converts a UTF-8 literal to a QString so the Persian texts written in this source compare equal
// to the importer's messages.
QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Item names read on each row of ImportedDocs(): kMarker holds the serial the row was saved under
// (positive) or -1 when the save ended before it, and kMess holds the row's message text.
const QString kMarker = QStringLiteral("_IMPORT_SERIALID");
const QString kMess = QStringLiteral("_MESS");

// Three new receipts, and with `serial` set one that overwrites it.
QByteArray Rows(int count, qint64 serial = 0)
{
    QByteArray body = "ws.append(H)\n";
    for (int i = 1; i <= count; ++i)
        body += QStringLiteral("ws.append(['row %1', %1, '1403/01/1%1', '1403/02/01', True, None])\n").arg(i).toUtf8();
    // A serial of 0 adds no overwrite row, so only a positive stored serial makes the sheet
    // overwrite a document.
    if (serial)
        body +=
            QStringLiteral("ws.append(['overwrite', 9, '1403/01/19', '1403/02/01', False, %1])\n").arg(serial).toUtf8();
    return body;
}

class ImportStagesTest : public ImportServerFixture {
protected:
    // Imports `path` for the receipt form into the temp category and fails the test with the
    // importer's message if Import refuses; keptLock is -1 unless a test passes the lock the page
    // holds.
    void Choose(TdmImport &importer, const QString &path, qint64 keptLock = -1)
    {
        ASSERT_TRUE(importer.Import(kReceipt, TDocCategory::dcTemp, fields, path, keptLock)) << Str(importer.Mess());
    }
};

TEST_F(ImportStagesTest, ASampleMadeAfterChoosingTheFileChangesNothingOfTheImport)
{
    // The stored receipt that the workbook's last row names by serial, so that row overwrites it
    // instead of adding a document.
    const qint64 existing = StoreReceipt(QStringLiteral("existing"));
    const QString path = Workbook(QStringLiteral("in.xlsx"), Rows(1, existing));
    TdmImport importer(*dm);
    Choose(importer, path);
    const QStringList checked = importer.FieldsNameAndType();
    // The checked field list ends with the serial column, spelled upper-case and typed int64.
    ASSERT_EQ(checked.last(), QStringLiteral("_SERIALID=int64"));
    // Writing a sample between the check and the next stage must leave the checked field list as
    // it was.
    ASSERT_TRUE(importer.SaveSampleFile(kReceipt, fields, files.filePath(QStringLiteral("sample.xlsx"))));
    EXPECT_EQ(importer.FieldsNameAndType(), checked);
    const qsizetype before = Receipts(TDocCategory::dcTemp).size();
    ASSERT_TRUE(importer.GoNextStage()) << Str(importer.Mess());
    // The counts cover both rows: the new one and the one that names an existing serial.
    EXPECT_EQ(importer.CheckDocsResultCount(), (TCheckResultCount{0, 1, 1}));
    ASSERT_TRUE(importer.GoNextStage()) << Str(importer.Mess());
    // Index 1 is the overwrite row; it keeps the serial it named rather than receiving a new one.
    EXPECT_EQ(importer.ImportedDocs()[1].Items(kMarker).toInt64(), existing);
    EXPECT_EQ(Stored(existing).Items(QStringLiteral("DocTitle")).toString(), QStringLiteral("overwrite"));
    // Only the new row adds a receipt; the overwrite row changes `existing` in place.
    EXPECT_EQ(Receipts(TDocCategory::dcTemp).size(), before + 1); // no duplicate
}

TEST_F(ImportStagesTest, AFileChangedOrDamagedAfterItsCheckKeepsNoRowsAndCannotBeSaved)
{
    const QString path = Workbook(QStringLiteral("in.xlsx"), Rows(3));
    // The same header, but row 3 holds a Boolean cell that is none.
    const QString damaged = Workbook(QStringLiteral("damaged.xlsx"), Rows(3), R"(
with zipfile.ZipFile(path) as z:
    parts = {n: z.read(n) for n in z.namelist()}
name = "xl/worksheets/sheet1.xml"
xml = parts[name].decode("utf-8")
xml, n = re.subn(r'<c r="E3"[^>]*>.*?</c>', '<c r="E3" t="b"><v>maybe</v></c>', xml)
assert n == 1, xml
parts[name] = xml.encode("utf-8")
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for k, v in parts.items():
        z.writestr(k, v)
)");
    // The header reversed and no data rows, so the columns no longer match what the check saw.
    const QString otherHeader = Workbook(QStringLiteral("other.xlsx"), "ws.append(H[::-1])\n");
    auto bytesOf = [](const QString &file) {
        QFile f(file);
        // An unreadable file gives empty bytes instead of failing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const struct {
        const char *name;
        QString replacement;
        const char *contains;
    } cases[] = {
        {"damaged halfway", damaged, "با نوع خانه سازگار نیست"},
        {"another header", otherHeader, "فایل ورودی پس از بررسی ساختار تغییر کرده است. دوباره فایل را انتخاب کنید."},
    };
    // The checked bytes are written back at the start of each case, so every case passes the check
    // on the same good file.
    const QByteArray good = bytesOf(path);
    const qsizetype before = Receipts(TDocCategory::dcTemp).size();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        files.writeFile(QStringLiteral("in.xlsx"), good);
        TdmImport importer(*dm);
        qint32 progress = 0;
        importer.SetOnProgressNextImportStage([&](QObject *, qint32 position) { progress = position; });
        Choose(importer, path);
        // The swap happens after the check, so only the read at the next stage meets the replaced
        // file.
        files.writeFile(QStringLiteral("in.xlsx"), bytesOf(c.replacement));
        // The stage still moves to isImToMemory, but no rows are kept and the counts stay at zero.
        EXPECT_FALSE(importer.GoNextStage());
        EXPECT_EQ(importer.ImportStage(), TImportStage::isImToMemory);
        EXPECT_TRUE(importer.Mess().contains(U(c.contains))) << Str(importer.Mess());
        EXPECT_TRUE(importer.ImportedDocs().isEmpty());
        EXPECT_EQ(importer.CheckDocsResultCount(), TCheckResultCount{});
        // A second try meets the same refusal and message; the stage cannot be left forward from a
        // failed read.
        EXPECT_FALSE(importer.GoNextStage());
        EXPECT_EQ(importer.ImportStage(), TImportStage::isImToMemory);
        EXPECT_TRUE(importer.Mess().contains(U(c.contains))) << Str(importer.Mess());
        if (QLatin1String(c.name) == QLatin1String("damaged halfway")) {
            EXPECT_EQ(progress, 1); // row 2 was read before row 3 failed
        }
        // Neither case stores a receipt.
        EXPECT_EQ(Receipts(TDocCategory::dcTemp).size(), before);
    }

    // A sheet of nothing but its header cannot be left forward either.
    TdmImport importer(*dm);
    // The header-only sheet passes the check, but the next stage refuses it for having no row to
    // read.
    Choose(importer, Workbook(QStringLiteral("header.xlsx"), "ws.append(H)\n"));
    EXPECT_FALSE(importer.GoNextStage());
    EXPECT_EQ(importer.Mess(), U("در فایل ورودی هیچ سطری برای دریافت وجود ندارد."));
    EXPECT_FALSE(importer.GoNextStage());
    EXPECT_EQ(importer.ImportStage(), TImportStage::isImToMemory);
}

TEST_F(ImportStagesTest, AnExceptionOrAStopEndsTheSaveWithEveryRowAccountedFor)
{
    const QString path = Workbook(QStringLiteral("in.xlsx"), Rows(4));
    // A channel to the server, used to make TempSaveDoc throw from a chosen point.
    auto channel = connect();
    const QString reason = U("عملیات به درخواست کاربر لغو شد.");
    const struct {
        const char *name;
        bool stop; // else the server fails from the second row on
    } cases[] = {{"exception", false}, {"stop", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TdmImport importer(*dm);
        bool confirmed = false;
        // The page's confirmation handler, installed before the importer runs, so the test can see
        // that it is back after the save.
        dm->SetOnConfirm([&](QObject *, TErrorLevel, const QString &, bool &) { confirmed = true; });
        Choose(importer, path);
        ASSERT_TRUE(importer.GoNextStage()) << Str(importer.Mess());
        // Set after the read stage, so it acts only during the save; position 1 is reported after
        // the first row is saved.
        importer.SetOnProgressNextImportStage([&](QObject *, qint32 position) {
            if (position != 1)
                return;
            if (c.stop)
                importer.Stop();
            else
                setFault(*channel, QStringLiteral("TempSaveDoc=exception"));
        });
        EXPECT_FALSE(importer.GoNextStage());
        // Clears the fault at once, so the next case and the later calls reach a working server.
        setFault(*channel, QStringLiteral("TempSaveDoc=none"));
        EXPECT_EQ(importer.ImportStage(), TImportStage::isImSave);
        // Four rows in all: rows[0] is saved with a positive serial, and the three after it are
        // not saved.
        EXPECT_EQ(importer.SaveResultCount(), (TSaveResultCount{3, 1}));
        const auto &rows = importer.ImportedDocs();
        EXPECT_GT(rows[0].Items(kMarker).toInt64(), 0);
        for (qsizetype i = 1; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].Items(kMarker).toInt64(), -1) << i;
            EXPECT_EQ(rows[i].Items(kMess).toString(), importer.Mess()) << i;
        }
        if (c.stop)
            EXPECT_EQ(importer.Mess(), reason);
        else
            EXPECT_FALSE(importer.Mess().isEmpty());
        // The page's confirmation handler is back.
        ASSERT_TRUE(dm->OnConfirm());
        bool allow = false;
        // Calling the handler reaches the page's lambda, which sets `confirmed` and leaves `allow`
        // false.
        dm->OnConfirm()(nullptr, TErrorLevel::elWarning, QString(), allow);
        EXPECT_TRUE(confirmed);
        EXPECT_FALSE(allow);
        // The stage may be left; the report tells each row's fate.
        EXPECT_TRUE(importer.GoNextStage()) << Str(importer.Mess());
    }
}

TEST_F(ImportStagesTest, TheSaveStageAgainSendsNoRowTwiceAndTheFirstImportKeepsTheFormsSpelling)
{
    const QString path = Workbook(QStringLiteral("in.xlsx"), Rows(2));
    TdmImport importer(*dm);
    Choose(importer, path);
    ASSERT_TRUE(importer.GoNextStage());
    ASSERT_TRUE(importer.GoNextStage()) << Str(importer.Mess());
    // Two rows give two new temp receipts.
    ASSERT_EQ(Receipts(TDocCategory::dcTemp).size(), 2);
    const qint64 first = importer.ImportedDocs()[0].Items(kMarker).toInt64();
    // The stored keys are exactly the form's five field names, in the form's order and spelling,
    // with no serial column among them.
    EXPECT_EQ(Stored(first).Keys(),
              (QStringList{QStringLiteral("DocTitle"), QStringLiteral("Amount"), QStringLiteral("DocDate"),
                           QStringLiteral("DueDate"), QStringLiteral("IsPaid")}));

    // Going back to the read stage and saving again must not store the rows again.
    ASSERT_TRUE(importer.GoPreStage());
    ASSERT_EQ(importer.ImportStage(), TImportStage::isImToMemory);
    ASSERT_TRUE(importer.GoNextStage()) << Str(importer.Mess());
    // Both rows count as saved the second time too, and the receipt count stays at 2.
    EXPECT_EQ(importer.SaveResultCount(), (TSaveResultCount{0, 2}));
    EXPECT_EQ(Receipts(TDocCategory::dcTemp).size(), 2);
}

TEST_F(ImportStagesTest, OverwritingOtherDocumentsKeepsThePagesLock)
{
    const qint64 page = StoreReceipt(QStringLiteral("on the page"));
    const qint64 target = StoreReceipt(QStringLiteral("target"));
    TDocData doc;
    qint64 lock = -1;
    QString message;
    // The last argument true makes GetDoc take a lock, as the page does when it opens the
    // document; the lock is returned in `lock`.
    ASSERT_EQ(dm->GetDoc(page, kReceipt, TDocCategory::dcTemp, TNavAction::naGoto, doc, lock, message, true), page)
        << Str(message);
    TdmImport importer(*dm);
    // The page's lock is handed to the importer, and the workbook's last row overwrites `target`.
    Choose(importer, Workbook(QStringLiteral("in.xlsx"), Rows(1, target)), lock);
    ASSERT_TRUE(importer.GoNextStage());
    ASSERT_TRUE(importer.GoNextStage()) << Str(importer.Mess());
    EXPECT_EQ(importer.SaveResultCount(), (TSaveResultCount{0, 2}));
    // The page's document is still locked by the first client after the import.
    EXPECT_FALSE(second->LockDoc(kReceipt, page));
    // The overwritten document's lock is released, so another client can take it.
    EXPECT_TRUE(second->LockDoc(kReceipt, target));
}

// Rows with input errors save nothing and the report tells each row's
// messages: they start with their text and break lines only between two
// messages (in column order), by a line feed a workbook cell breaks at.
TEST_F(ImportStagesTest, RowsWithOnlyInputErrorsSaveNothingAndTheReportStillTellsThem)
{
    TdmImport importer(*dm);
    // Row 'a' has a bad amount and month 13 in its date; row 'b' has only the bad date.
    Choose(importer, Workbook(QStringLiteral("bad.xlsx"), "ws.append(H)\n"
                                                          "ws.append(['a', 'x', '1399/13/01', '1403/02/01', True])\n"
                                                          "ws.append(['b', 2, '1399/13/01', '1403/02/01', True])\n"));
    ASSERT_TRUE(importer.GoNextStage());
    // Both rows are counted in the same single figure, with zero in the other two.
    EXPECT_EQ(importer.CheckDocsResultCount(), (TCheckResultCount{2, 0, 0}));
    ASSERT_TRUE(importer.GoNextStage()) << Str(importer.Mess());
    // Neither row is saved, and the temp category stays empty.
    EXPECT_EQ(importer.SaveResultCount(), (TSaveResultCount{2, 0}));
    EXPECT_TRUE(Receipts(TDocCategory::dcTemp).isEmpty());
    const QString amount = U("خطا در مقدار ورودی فیلد Amount - متن خطا: ");
    const QString date = U("خطا در مقدار ورودی فیلد DocDate - DocDate باید یک تاریخ شمسی معتبر باشد");
    const auto &rows = importer.ImportedDocs();
    ASSERT_EQ(rows.size(), 2);
    // Row 'a' carries both messages, the Amount message first, because Amount's column comes
    // before DocDate's.
    const QString two = rows[0].Items(kMess).toString();
    EXPECT_TRUE(two.startsWith(amount)) << Str(two);
    EXPECT_TRUE(two.endsWith(u'\n' + date)) << Str(two);
    EXPECT_EQ(two.count(u'\n'), 1) << Str(two);
    EXPECT_FALSE(two.contains(u'\r')) << Str(two);
    // A row with a single error has just that message, with no line break.
    EXPECT_EQ(rows[1].Items(kMess).toString(), date);

    ASSERT_TRUE(importer.GoNextStage());
    const QString report = files.filePath(QStringLiteral("report.xlsx"));
    ASSERT_TRUE(importer.SaveReports(report)) << Str(importer.Mess());
    const QList<QStringList> back = ReadBack(python, report, QStringLiteral("DocReceipt"));
    ASSERT_EQ(back.size(), 3);
    // In the report, the first column of each input-error row reads -2 and the second holds the
    // row's messages.
    EXPECT_EQ(back[1][0], QStringLiteral("-2"));
    EXPECT_EQ(back[2][0], QStringLiteral("-2"));
    EXPECT_EQ(back[1][1], two);
    EXPECT_EQ(back[2][1], date);
    EXPECT_EQ(back[2][4], QString());
}

} // namespace
