// The read and the save of import rows against a real ztserver: each row's
// marker and message, the counts, the stored documents, and the result and
// sample workbooks read back by openpyxl.

#include "ImportTestSupport.h"

#include "core/OrvelUtils.h"
#include "documents/ImportDM.h"
#include "widgets/AdvEdit.h"

using namespace harkel;
using namespace harkel::test;

namespace {

// Lets the Persian expected messages and the row titles in this file be written as UTF-8 literals.
QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Extra fields on each imported row. kMarker holds the row's outcome: a serial id of 0 or above
// when the row is kept, and -1 or -2 when it is refused, as the expectations below show. kMess
// holds the row's error messages, joined with newlines.
const QString kMarker = QStringLiteral("_IMPORT_SERIALID");
const QString kMess = QStringLiteral("_MESS");

class ImportRowsTest : public ImportServerFixture {
protected:
    // Imports the file up to the end of the save stage.
    void ReadAndSave(TdmImport &importer, const QString &path, qint64 keptLock = -1)
    {
        // A false return from Import is tolerated only when FileErrorLevel() is 1. Any other
        // failure prints the importer's message, fails the test and leaves the helper.
        ASSERT_TRUE(importer.Import(kReceipt, TDocCategory::dcTemp, fields, path, keptLock) ||
                    importer.FileErrorLevel() == 1)
            << Str(importer.Mess());
        // Two GoNextStage calls walk through isImToMemory to isImSave. The stage is checked after
        // each step, so a skipped stage shows exactly where.
        ASSERT_TRUE(importer.GoNextStage()) << Str(importer.Mess());
        ASSERT_EQ(importer.ImportStage(), TImportStage::isImToMemory);
        ASSERT_TRUE(importer.GoNextStage()) << Str(importer.Mess());
        ASSERT_EQ(importer.ImportStage(), TImportStage::isImSave);
    }
};

// One workbook covers every path a row can take: date spellings, cell types, formula, error and
// merged cells, an empty row, serial ids that exist, are missing, archived, locked or repeated,
// and amounts at and past the limit.
TEST_F(ImportRowsTest, EachRowGetsItsFateAndTheWorkbooksTellIt)
{
    // Four receipts are stored first so rows 14 to 19 can point at real serial ids; the one titled
    // archived goes into dcArchive.
    const qint64 existing = StoreReceipt(QStringLiteral("existing"));
    const qint64 archived = StoreReceipt(QStringLiteral("archived"), TDocCategory::dcArchive);
    const qint64 locked = StoreReceipt(QStringLiteral("locked"));
    const qint64 twice = StoreReceipt(QStringLiteral("twice"));
    {
        // The second client fetches the locked receipt with the last argument true. The LockDoc
        // check further down expects that client to still hold the receipt, so the import's row 17
        // meets a document someone else is editing.
        TDocData doc;
        qint64 lock = -1;
        QString message;
        ASSERT_EQ(second->GetDoc(locked, kReceipt, TDocCategory::dcTemp, TNavAction::naGoto, doc, lock, message, true),
                  locked)
            << Str(message);
    }
    // The ids become Python variables at the top of the script. For example, with existing = 5,
    // the first line reads "existing, archived, locked, twice = 5, ..." and rows 14 to 19 use
    // those names.
    const QByteArray ids = QStringLiteral("existing, archived, locked, twice = %1, %2, %3, %4\n")
                               .arg(existing)
                               .arg(archived)
                               .arg(locked)
                               .arg(twice)
                               .toUtf8();
    // The trailing # numbers are sheet rows, with row 1 the header H. The last argument gives B9's
    // formula the result 1001, which the stored amount checked further down confirms; A10's
    // formula is given none.
    const QString path = Workbook(QStringLiteral("rows.xlsx"), ids + R"(
ok = "1403/02/01"
ws.append(H)
ws.append(["Latin", 100, "1403/01/15", ok, True, None])                                          # 2
ws.append(["Persian digits", 200, "\u06f1\u06f4\u06f0\u06f3/\u06f0\u06f1/\u06f1\u06f6", ok, False, None])  # 3
ws.append(["Real date", 300, datetime.date(2024, 3, 20), datetime.datetime(2024, 4, 1, 15, 30), True, None])  # 4
ws.append(["Gregorian text", 1, "2024/03/20", ok, True, None])                                   # 5
ws.append(["Empty date", 1, None, ok, True, None])                                               # 6
ws.append(["Number as text", "1500", "1403/01/17", ok, "False", None])                           # 7
ws.append(["Grouped", "1,234", "1403/01/17", ok, True, None])                                     # 8
ws.append(["Formula result", "=1000+1", "1403/01/17", ok, True, None])                           # 9
ws.append(['=CONCAT("a","b")', 5, "1403/01/17", ok, True, None])                                 # 10
ws.append(["Error cell", "#DIV/0!", "1403/01/17", ok, True, None])                               # 11
ws.append(["Merged", None, "1403/01/17", ok, True, None])                                        # 12
ws.merge_cells("A12:B12")
ws.append([])                                                                                    # 13
ws.append(["Overwrite", 400, "1403/01/18", ok, True, existing])                                  # 14
ws.append(["Missing id", 1, "1403/01/18", ok, True, 999999])                                     # 15
ws.append(["Archive id", 1, "1403/01/18", ok, True, archived])                                   # 16
ws.append(["Locked", 1, "1403/01/18", ok, True, locked])                                         # 17
ws.append(["Twice first", 500, "1403/01/18", ok, True, twice])                                   # 18
ws.append(["Twice second", 600, "1403/01/18", ok, True, twice])                                  # 19
ws.append(["Largest amount", 922337203685477, "1403/01/18", ok, True, None])                     # 20
ws.append(["Too large", 922337203685478, "1403/01/18", ok, True, None])                          # 21
ws.append(["Too small", "-1000000000000000", "1403/01/18", ok, True, None])                      # 22
)",
                                  "cached_value('B9', '1001')\n");

    TdmImport importer(*dm);
    std::vector<qint32> progress;
    // Records each position the importer reports while its stages advance.
    importer.SetOnProgressNextImportStage([&](QObject *, qint32 position) { progress.push_back(position); });
    ReadAndSave(importer, path);
    EXPECT_EQ(importer.TotalFileRec(), 20); // the empty row 13 is no row
    // These figures match the table below. Nine rows end with -2. Five name a serial id that
    // survives the read (Overwrite, Missing id, Archive id, Locked, Twice first). Six are new.
    EXPECT_EQ(importer.CheckDocsResultCount(), (TCheckResultCount{9, 5, 6}));
    // Also matches the table: 12 rows end with a negative marker and 8 with 0 or above.
    EXPECT_EQ(importer.SaveResultCount(), (TSaveResultCount{12, 8}));
    // Each of the 20 data rows is reported once in each of the two stages ReadAndSave walks,
    // giving 40.
    EXPECT_EQ(progress.size(), size_t(20 * 2));

    // One field set per data row in sheet order, with the empty row 13 skipped. So want[i] lines
    // up with sheet row i + 2 up to row 12, and with row i + 3 after that.
    const auto &rows = importer.ImportedDocs();
    ASSERT_EQ(rows.size(), 20);
    // An amount the form's money edit cannot hold would be stored as a
    // document no form can open.
    const QString amountError = U("خطا در مقدار ورودی فیلد Amount - متن خطا: ");
    const QString invalidDate = U("خطا در مقدار ورودی فیلد DocDate - DocDate باید یک تاریخ شمسی معتبر باشد");
    const struct {
        const char *title;
        int marker; // 1: a new id above 0; 0: the existing id given; below 0 as stored
        QString message;
        // Set only for Grouped, whose message is compared just by its leading field prefix.
        bool prefixOnly = false;
    } want[] = {
        {"Latin", 1, {}},
        {"Persian digits", 1, {}},
        {"Real date", 1, {}},
        {"Gregorian text", -2, invalidDate},
        {"Empty date", -2, invalidDate},
        {"Number as text", 1, {}},
        {"Grouped", -2, U("خطا در مقدار ورودی فیلد Amount - متن خطا: "), true},
        {"Formula result", 1, {}},
        {nullptr, -2, U("خطا در مقدار ورودی فیلد DocTitle - سلول A10 فرمولی است که مقدار محاسبه شده ندارد")},
        {"Error cell", -2, U("خطا در مقدار ورودی فیلد Amount - سلول B11 مقدار خطا (#DIV/0!) دارد")},
        {"Merged", -2, U("خطا در مقدار ورودی فیلد Amount - سلول B12 در محدوده ادغام شده A12:B12 است و مقداری ندارد")},
        {"Overwrite", 0, {}},
        {"Missing id", -1, U("سند شماره 999999 از نوع «Receipt» وجود ندارد.")},
        {"Archive id", -1, U("سند شماره %1 دائمی است و قابل تغییر نیست.").arg(archived)},
        {"Locked", -1, U("خطای رزرو سند. شخص دیگری درحال ویرایش این سند است.")},
        {"Twice first", 0, {}},
        {"Twice second", -2, U("خطا در مقدار ورودی فیلد _SerialID - سند %1 پیش از این در سطر 18 آمده است").arg(twice)},
        {"Largest amount", 1, {}},
        {"Too large", -2, amountError + MoneyTooLargeText(922337203685478)},
        {"Too small", -2, amountError + MoneyTooLargeText(-1000000000000000)},
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const TDocFields &row = rows[i];
        // The formula row has no title to compare, because its DocTitle cell has no computed
        // value, so its trace is named formula.
        SCOPED_TRACE(Str(want[i].title ? U(want[i].title) : QStringLiteral("formula")));
        if (want[i].title) {
            // Imported rows are read by upper-case keys such as DOCTITLE and _SERIALID, unlike the
            // stored documents further down.
            EXPECT_EQ(row.Items(QStringLiteral("DOCTITLE")).toString(), U(want[i].title));
        }
        const qint64 marker = row.Items(kMarker).toInt64();
        // A new document must get an id above twice, the last receipt stored before the import.
        // For example, with twice = 8, Latin's marker must be 9 or more.
        if (want[i].marker == 1)
            EXPECT_GT(marker, twice);
        else if (want[i].marker == 0)
            EXPECT_EQ(marker, row.Items(QStringLiteral("_SERIALID")).toInt64());
        else
            EXPECT_EQ(marker, want[i].marker);
        if (want[i].prefixOnly)
            EXPECT_TRUE(row.Items(kMess).toString().startsWith(want[i].message)) << Str(row.Items(kMess).toString());
        else
            EXPECT_EQ(row.Items(kMess).toString(), want[i].message);
    }

    // What the server now holds, in the form's own spelling.
    const TDocFields latin = Stored(rows[0].Items(kMarker).toInt64());
    // A stored document comes back in the form's spelling and field order, without the marker,
    // message or serial fields.
    EXPECT_EQ(latin.Keys(),
              (QStringList{QStringLiteral("DocTitle"), QStringLiteral("Amount"), QStringLiteral("DocDate"),
                           QStringLiteral("DueDate"), QStringLiteral("IsPaid")}));
    EXPECT_EQ(DateTimeToJalaliText(latin.Items(QStringLiteral("DocDate")).toDateTime(), true), U("1403/01/15"));
    EXPECT_EQ(DateTimeToJalaliText(latin.Items(QStringLiteral("DueDate")).toDateTime(), true), U("1403/02/01"));
    // Row 3's Persian-digit date is stored as 1403/01/16, the same as the Latin spelling would be.
    EXPECT_EQ(DateTimeToJalaliText(
                  Stored(rows[1].Items(kMarker).toInt64()).Items(QStringLiteral("DocDate")).toDateTime(), true),
              U("1403/01/16"));
    const TDocFields real = Stored(rows[2].Items(kMarker).toInt64());
    EXPECT_EQ(real.Items(QStringLiteral("DocDate")).toDateTime(), 45371.0); // 2024-03-20, 1403/01/01
    EXPECT_EQ(real.Items(QStringLiteral("DueDate")).toDateTime(), 45383.0); // its time of day dropped
    // Row 7 wrote its amount as text and IsPaid as the text "False"; both arrive converted to
    // their types.
    const TDocFields asText = Stored(rows[5].Items(kMarker).toInt64());
    EXPECT_EQ(asText.Items(QStringLiteral("Amount")).toInt64(), 1500);
    EXPECT_FALSE(asText.Items(QStringLiteral("IsPaid")).toBool());
    // rows[7] is the formula row; its stored amount is B9's cached 1001.
    EXPECT_EQ(Stored(rows[7].Items(kMarker).toInt64()).Items(QStringLiteral("Amount")).toInt64(), 1001);
    // Row 14 overwrote existing. Of the two rows naming twice, only the first was saved. The
    // locked receipt kept its own title.
    EXPECT_EQ(Stored(existing).Items(QStringLiteral("DocTitle")).toString(), QStringLiteral("Overwrite"));
    EXPECT_EQ(Stored(twice).Items(QStringLiteral("DocTitle")).toString(), QStringLiteral("Twice first"));
    EXPECT_EQ(Stored(locked).Items(QStringLiteral("DocTitle")).toString(), QStringLiteral("locked"));
    EXPECT_FALSE(dm->LockDoc(kReceipt, locked)); // still the second client's

    // The result workbook, read back by openpyxl.
    ASSERT_TRUE(importer.GoNextStage()) << Str(importer.Mess());
    // One more step after the save reaches isImReport. Stepping past it without SaveReports fails
    // with the importer's no-file-name message, checked next.
    ASSERT_EQ(importer.ImportStage(), TImportStage::isImReport);
    EXPECT_FALSE(importer.GoNextStage());
    EXPECT_EQ(importer.Mess(), U("نام فایل مشخص نشده است."));
    // SaveReports is given result.dat, but the workbook is read from result.xlsx, so the report is
    // written under the .xlsx extension. The sample further down gains .xlsx the same way.
    const QString report = files.filePath(QStringLiteral("result.dat"));
    ASSERT_TRUE(importer.SaveReports(report)) << Str(importer.Mess());
    const QList<QStringList> back =
        ReadBack(python, files.filePath(QStringLiteral("result.xlsx")), QStringLiteral("DocReceipt"));
    // The header plus the 20 data rows, with row 13 left out.
    ASSERT_EQ(back.size(), 21);
    // Two outcome and message columns come before the fields, and the serial id column uses the
    // imported rows' upper-case _SERIALID.
    EXPECT_EQ(back[0], (QStringList{U("نتیجه"), U("پیغام"), QStringLiteral("DocTitle"), QStringLiteral("Amount"),
                                    QStringLiteral("DocDate"), QStringLiteral("DueDate"), QStringLiteral("IsPaid"),
                                    QStringLiteral("_SERIALID")}));
    // Latin's values as written, with its empty serial id shown as 0.
    EXPECT_EQ(back[1].mid(2), (QStringList{QStringLiteral("Latin"), QStringLiteral("100"), QStringLiteral("1403/01/15"),
                                           QStringLiteral("1403/02/01"), QStringLiteral("True"), QStringLiteral("0")}));
    // back[3] is the real-date row; its DocDate is written back as the Jalali 1403/01/01.
    EXPECT_EQ(back[3][4], QStringLiteral("1403/01/01"));
    EXPECT_EQ(back[4][0], QStringLiteral("-2"));
    EXPECT_EQ(back[4][4], QString()); // the invalid date is no date
    // back[13] is the Missing id row, sheet row 15, refused with -1 and its not-found message.
    EXPECT_EQ(back[13][0], QStringLiteral("-1"));
    EXPECT_EQ(back[13][1], U("سند شماره 999999 از نوع «Receipt» وجود ندارد."));
    // From isImReport the last step reaches isFinish, after which no further stage exists.
    EXPECT_TRUE(importer.GoNextStage()) << Str(importer.Mess());
    EXPECT_EQ(importer.ImportStage(), TImportStage::isFinish);
    EXPECT_FALSE(importer.GoNextStage());

    // The sample: the header an import expects, from the form's list.
    ASSERT_TRUE(importer.SaveSampleFile(kReceipt, fields, files.filePath(QStringLiteral("sample"))));
    EXPECT_EQ(ReadBack(python, files.filePath(QStringLiteral("sample.xlsx")), QStringLiteral("DocReceipt")),
              (QList<QStringList>{{QStringLiteral("DocTitle"), QStringLiteral("Amount"), QStringLiteral("DocDate"),
                                   QStringLiteral("DueDate"), QStringLiteral("IsPaid"), QStringLiteral("_SerialID")}}));
}

// A whole amount past what the money field holds is refused with the one
// too-large text, however the workbook holds it: a number cell (past 1e16 a
// spreadsheet keeps only a double) or a text in digits or in exponent form,
// above or below zero. It names the amount as the workbook holds it: a text
// as written, a number cell by the shortest text of its number, never a
// figure of digits no one wrote ("1e23" is no 99999999999999991611392);
// past 40 characters it ends in "…". A fraction or a text that is no
// number keeps its own reason; nothing refused is stored.
TEST_F(ImportRowsTest, AWholeAmountPastTheMoneyFieldIsTooLargeAsTheWorkbookHoldsIt)
{
    // Each tuple becomes one row in list order. Python keeps 10**16 and 2**63 as integers and 1e16
    // as a float, so the sheet gets both integer and float number cells.
    const QString path = Workbook(QStringLiteral("amounts.xlsx"), R"(
ok = "1403/02/01"
ws.append(H)
for title, amount in [
        ("1e16 number", 1e16), ("10**16 number", 10**16), ("1e19 number", 1e19), ("2**63 number", 2**63),
        ("9.2233720368547758e18 number", 9.2233720368547758e18), ("-1e16 number", -1e16),
        ("1.5e16 number", 1.5e16),
        ("1E+16 text", "1E+16"), ("1e19 text", "1e19"), ("2**63 text", "9223372036854775808"),
        ("9.2233720368547758E+18 text", "9.2233720368547758E+18"), ("-2**63-1 text", "-9223372036854775809"),
        ("23 digits text", "99999999999999999999999"),
        ("1e23 text", "1e23"), ("long exponent text", "123456789012345678901e3"), ("1e300 text", "1e300"),
        ("1e400 text", "1e400"), ("1e23 number", 1e23), ("41 digits text", "1" * 41),
        ("Fraction number", 1.5), ("Fraction text", "1.5"), ("No number", "abc"),
        ("Largest number", 922337203685477)]:
    ws.append([title, amount, ok, ok, True, None])
)");
    TdmImport importer(*dm);
    ReadAndSave(importer, path);
    // Only the result workbook is checked here, not ImportedDocs.
    ASSERT_TRUE(importer.SaveReports(files.filePath(QStringLiteral("amounts-result.xlsx")))) << Str(importer.Mess());
    const QList<QStringList> back =
        ReadBack(python, files.filePath(QStringLiteral("amounts-result.xlsx")), QStringLiteral("DocReceipt"));

    const QString amountError = U("خطا در مقدار ورودی فیلد Amount - متن خطا: ");
    const struct {
        const char *title;
        QString message; // empty: stored
    } want[] = {
        {"1e16 number", amountError + MoneyTooLargeText(QStringLiteral("1e+16"))},
        {"10**16 number", amountError + MoneyTooLargeText(QStringLiteral("1e+16"))},
        {"1e19 number", amountError + MoneyTooLargeText(QStringLiteral("1e+19"))},
        {"2**63 number", amountError + MoneyTooLargeText(QStringLiteral("9223372036854775808"))},
        {"9.2233720368547758e18 number", amountError + MoneyTooLargeText(QStringLiteral("9223372036854775808"))},
        {"-1e16 number", amountError + MoneyTooLargeText(QStringLiteral("-1e+16"))},
        {"1.5e16 number", amountError + MoneyTooLargeText(QStringLiteral("1.5e+16"))},
        {"1E+16 text", amountError + MoneyTooLargeText(QStringLiteral("1E+16"))},
        {"1e19 text", amountError + MoneyTooLargeText(QStringLiteral("1e19"))},
        {"2**63 text", amountError + MoneyTooLargeText(QStringLiteral("9223372036854775808"))},
        {"9.2233720368547758E+18 text", amountError + MoneyTooLargeText(QStringLiteral("9.2233720368547758E+18"))},
        {"-2**63-1 text", amountError + MoneyTooLargeText(QStringLiteral("-9223372036854775809"))},
        {"23 digits text", amountError + MoneyTooLargeText(QStringLiteral("99999999999999999999999"))},
        {"1e23 text", amountError + MoneyTooLargeText(QStringLiteral("1e23"))},
        {"long exponent text", amountError + MoneyTooLargeText(QStringLiteral("123456789012345678901e3"))},
        {"1e300 text", amountError + MoneyTooLargeText(QStringLiteral("1e300"))},
        {"1e400 text", amountError + MoneyTooLargeText(QStringLiteral("1e400"))},
        {"1e23 number", amountError + MoneyTooLargeText(QStringLiteral("1e+23"))},
        {"41 digits text",
         amountError + U("مبلغ 1111111111111111111111111111111111111111… بزرگتر از آن است که در این فیلد جا شود.")},
        {"Fraction number", amountError + U("مقدار «1.5» به نوع عدد صحیح قابل تبدیل نیست")},
        {"Fraction text", amountError + U("مقدار «1.5» به نوع عدد صحیح قابل تبدیل نیست")},
        {"No number", amountError + U("مقدار «abc» به نوع عدد صحیح قابل تبدیل نیست")},
        {"Largest number", {}},
    };
    // One header line plus one line per want entry, in the list's order.
    ASSERT_EQ(back.size(), qsizetype(std::size(want)) + 1);
    for (qsizetype i = 0; i < qsizetype(std::size(want)); ++i) {
        const QStringList &row = back[i + 1];
        SCOPED_TRACE(want[i].title);
        // Eight columns: outcome, message, then the six columns of H.
        ASSERT_EQ(row.size(), 8);
        EXPECT_EQ(row[2], U(want[i].title));
        EXPECT_EQ(row[1], want[i].message);
        if (want[i].message.isEmpty()) {
            EXPECT_NE(row[0], QStringLiteral("-2"));
            EXPECT_EQ(row[3], QStringLiteral("922337203685477"));
        } else {
            EXPECT_EQ(row[0], QStringLiteral("-2"));
            EXPECT_EQ(row[3], QString()); // no amount kept
        }
    }
    // 23 entries with only the last one stored, which gives {22, 1}.
    EXPECT_EQ(importer.SaveResultCount(), (TSaveResultCount{qint32(std::size(want)) - 1, 1}));
    const TDocList stored = Receipts(TDocCategory::dcTemp);
    ASSERT_EQ(stored.size(), 1);
    // The one stored receipt holds the largest accepted amount unchanged.
    EXPECT_EQ(Stored(stored[0].SerialID).Items(QStringLiteral("Amount")).toInt64(), 922337203685477);
}

// A date the form cannot take names its field as the workbook's column
// does and by the caption the form gives it; a field without a caption is
// named by its column twice.
TEST_F(ImportRowsTest, ABadDateNamesItsFieldByColumnAndCaption)
{
    // The headers are spelled docdate and DUEDATE so the messages can be checked for the
    // workbook's spelling rather than the form's.
    const QString path = Workbook(QStringLiteral("dates.xlsx"), R"(
ok = "1403/02/01"
ws.append(["DocTitle", "Amount", "docdate", "DUEDATE", "IsPaid"])
ws.append(["Beyond the picker", 1, "1436/01/01", ok, True])   # 2
ws.append(["No date", 2, "abc", ok, True])                    # 3
ws.append(["Due date", 3, ok, "abc", True])                   # 4
)");
    TdmImport importer(*dm);
    // DocDate gets a caption. DueDate gets an empty one, which its message treats as none, so the
    // column name DUEDATE appears twice.
    importer.SetFieldCaptions({{QStringLiteral("DocDate"), U("تاریخ سند")}, {QStringLiteral("DueDate"), QString()}});
    ASSERT_TRUE(importer.Import(kReceipt, TDocCategory::dcTemp, fields, path, -1) || importer.FileErrorLevel() == 1)
        << Str(importer.Mess());
    // Three steps take the import through isImToMemory and isImSave to isImReport, as in the first
    // test.
    ASSERT_TRUE(importer.GoNextStage()) << Str(importer.Mess());
    ASSERT_TRUE(importer.GoNextStage()) << Str(importer.Mess());
    ASSERT_TRUE(importer.GoNextStage()) << Str(importer.Mess());
    ASSERT_TRUE(importer.SaveReports(files.filePath(QStringLiteral("dates-result.xlsx")))) << Str(importer.Mess());
    const QList<QStringList> back =
        ReadBack(python, files.filePath(QStringLiteral("dates-result.xlsx")), QStringLiteral("DocReceipt"));
    const QString docDate = U("خطا در مقدار ورودی فیلد docdate - تاریخ سند باید یک تاریخ شمسی معتبر باشد");
    const QString dueDate = U("خطا در مقدار ورودی فیلد DUEDATE - DUEDATE باید یک تاریخ شمسی معتبر باشد");
    ASSERT_EQ(back.size(), 4);
    // 1436/01/01 and abc are refused with the identical docdate message, which carries the
    // caption.
    EXPECT_EQ(back[1].mid(0, 3), (QStringList{QStringLiteral("-2"), docDate, U("Beyond the picker")}));
    EXPECT_EQ(back[2].mid(0, 3), (QStringList{QStringLiteral("-2"), docDate, U("No date")}));
    EXPECT_EQ(back[3].mid(0, 3), (QStringList{QStringLiteral("-2"), dueDate, U("Due date")}));
}

// A field cell hidden in a merged range (any but its first cell) is that
// field's error, in that field's place among the row's messages, instead of
// what an empty cell would have given; the ranges stand after the rows, and
// the counts follow.
TEST_F(ImportRowsTest, CellsHiddenInMergedRangesAreErrorsInTheirFieldsPlace)
{
    // Each merged range hides every cell after its first. B3, C4, F5, A7 and B8 are read as null
    // and reported, while the first cells A3, B4, E5, A6 and A8 keep their values.
    const QString path = Workbook(QStringLiteral("merged.xlsx"), R"(
ok = "1403/02/01"
ws.append(H)
ws.append(["Plain", 1, ok, ok, True, None])             # 2
ws.append(["Amount hidden", None, ok, "bad", True, None]) # 3: A3:B3, and a bad due date after it
ws.merge_cells("A3:B3")
ws.append(["Date hidden", 5, None, ok, True, None])     # 4: B4:C4, the empty date no error of its own
ws.merge_cells("B4:C4")
ws.append(["Serial hidden", 6, ok, ok, True, None])     # 5: E5:F5
ws.merge_cells("E5:F5")
ws.append(["Top", 7, ok, ok, True, None])               # 6: A6:A7, its first cell
ws.append([None, 8, ok, ok, True, None])                # 7: its hidden one
ws.merge_cells("A6:A7")
ws.append(["Existing, hidden", None, ok, ok, True, 12345])  # 8: A8:B8
ws.merge_cells("A8:B8")
)");
    TdmImport importer(*dm);
    std::vector<qint32> progress;
    importer.SetOnProgressNextImportStage([&](QObject *, qint32 position) { progress.push_back(position); });
    // Import must succeed outright here, without the FileErrorLevel allowance the other tests
    // make.
    ASSERT_TRUE(importer.Import(kReceipt, TDocCategory::dcTemp, fields, path, -1)) << Str(importer.Mess());
    ASSERT_TRUE(importer.GoNextStage()) << Str(importer.Mess());
    // A single GoNextStage reports positions 1 to 7, one per data row.
    EXPECT_EQ(progress, (std::vector<qint32>{1, 2, 3, 4, 5, 6, 7}));
    // Five refused rows. None keeps a serial id, since row 8's 12345 is refused along with its
    // hidden amount. Two new rows: Plain and Top.
    EXPECT_EQ(importer.CheckDocsResultCount(), (TCheckResultCount{5, 0, 2}));

    // Builds the merged-cell message from the field, the hidden cell and the range.
    const auto merged = [](const char *field, const char *cell, const char *range) {
        return U("خطا در مقدار ورودی فیلد %1 - سلول %2 در محدوده ادغام شده %3 است و مقداری ندارد")
            .arg(QLatin1String(field), QLatin1String(cell), QLatin1String(range));
    };
    const struct {
        int marker;
        QString message;
        const char *nullField; // the hidden field, read as null
    } want[] = {
        {0, {}, nullptr},
        {-2,
         merged("Amount", "B3", "A3:B3") +
             U("\nخطا در مقدار ورودی فیلد DueDate - DueDate باید یک تاریخ شمسی معتبر باشد"),
         "AMOUNT"},
        {-2, merged("DocDate", "C4", "B4:C4"), "DOCDATE"},
        {-2, merged("_SERIALID", "F5", "E5:F5"), "_SERIALID"},
        {0, {}, nullptr},
        {-2, merged("DocTitle", "A7", "A6:A7"), "DOCTITLE"},
        {-2, merged("Amount", "B8", "A8:B8"), "AMOUNT"},
    };
    const auto &rows = importer.ImportedDocs();
    ASSERT_EQ(rows.size(), qsizetype(std::size(want)));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The trace names the sheet row: index 0 is row 2.
        SCOPED_TRACE(i + 2);
        // Only the read stage has run, so the good rows still carry 0 while the refused rows
        // already carry -2.
        EXPECT_EQ(rows[i].Items(kMarker).toInt64(), want[i].marker);
        EXPECT_EQ(rows[i].Items(kMess).toString(), want[i].message);
        if (want[i].nullField) {
            EXPECT_TRUE(rows[i].Items(QString::fromLatin1(want[i].nullField)).isNull());
        }
        // Every row has the same keys as row 2, so a hidden field is kept as a null entry rather
        // than dropped.
        EXPECT_EQ(rows[i].Keys(), rows[0].Keys());
    }
    // Top, the first cell of A6:A7, keeps its title.
    EXPECT_EQ(rows[4].Items(QStringLiteral("DOCTITLE")).toString(), QStringLiteral("Top"));
}

} // namespace
