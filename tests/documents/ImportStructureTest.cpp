// The structure check of an import workbook against workbooks written by
// openpyxl: the level and the messages of each, and no document stored when
// the check refuses the file.

#include "ImportTestSupport.h"

#include "documents/ImportDM.h"

#include <QFile>

using namespace harkel;
using namespace harkel::test;

namespace {

// Converts a UTF-8 literal to a QString so the Persian texts in this source compare equal to the
// importer's messages.
QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

class ImportStructureTest : public ImportServerFixture {};

TEST_F(ImportStructureTest, EachWorkbookGivesItsLevelAndMessages)
{
    // The single warning for a header without the serial column.
    const QString noSerial =
        U("ستون _SerialID در فایل ورودی وجود ندارد. به همین دلیل همه رکوردها به عنوان سند جدید ثبت خواهند شد.");
    // One valid data row with serial 0, appended after a header in several cases.
    const QByteArray row = "ws.append([\"t\", 1, \"1403/01/01\", \"1403/01/02\", True, 0])\n";
    // Each case is either a sheet body run by openpyxl or raw bytes; the expected text is either
    // the exact messages joined by line feeds or a part of it. Across the cases, header names
    // match case-insensitively (the 'amount' case names both columns), a blank header cell does
    // not shift the columns after it, and the header is read only from the first row.
    const struct {
        const char *name;
        QByteArray body; // the sheet, by openpyxl
        QByteArray raw;  // or these bytes instead of a workbook
        int level;
        QStringList messages; // the exact lines, or
        const char *contains; // a part of the reader's message
        // Data rows expected, checked only below level 2.
        int dataRows;
    } cases[] = {
        {"not a workbook", {}, "plain text, not a workbook", 2, {}, "یک کارپوشه اکسل (xlsx) نیست", 0},
        {"good", "ws.append(H)\n" + row, {}, 0, {}, nullptr, 1},
        {"no Doc sheet",
         "ws.title = 'Data'\nws.append(H)\n" + row,
         {},
         1,
         {U("در فایل اکسل صفحه DocReceipt پیدا نشد. به همین دلیل از صفحه اول استفاده شد.")},
         nullptr,
         1},
        {"empty Doc sheet",
         "",
         {},
         2,
         {U("فیلد DocTitle در فایل ورودی وجود ندارد."), U("فیلد Amount در فایل ورودی وجود ندارد."),
          U("فیلد DocDate در فایل ورودی وجود ندارد."), U("فیلد DueDate در فایل ورودی وجود ندارد."),
          U("فیلد IsPaid در فایل ورودی وجود ندارد.")},
         nullptr,
         0},
        {"same header in B and E",
         "ws.append(['DocTitle', 'Amount', 'DocDate', 'DueDate', 'amount', 'IsPaid', '_SerialID'])\n",
         {},
         2,
         {U("فیلد AMOUNT بیش از یک بار وجود دارد. در ستون های B و E")},
         nullptr,
         0},
        {"missing field",
         "ws.append(H[:4] + ['_SerialID'])\n",
         {},
         2,
         {U("فیلد IsPaid در فایل ورودی وجود ندارد.")},
         nullptr,
         0},
        {"blank header in C keeps D on its letter",
         "ws.append(['DocTitle', 'Amount', None, 'DocDate', 'DueDate', 'IsPaid', '_SerialID'])\n"
         "ws.append(['t', 1, 'x', '1403/01/01', '1403/01/02', True, 0])\n",
         {},
         0,
         {},
         nullptr,
         1},
        {"leading blank",
         "ws.append([' DocTitle'] + H[1:])\n",
         {},
         2,
         {U("فیلد DocTitle در فایل ورودی وجود ندارد.")},
         nullptr,
         0},
        {"extra column",
         "ws.append(H + ['Note'])\n" + row,
         {},
         1,
         {U("فایل ورودی تعدادی فیلد اضافه دارد که استفاده نخواهد شد.")},
         nullptr,
         1},
        {"no _SerialID column", "ws.append(H[:5])\n", {}, 1, {noSerial}, nullptr, 0},
        {"header in row 2",
         "ws.append([])\nws.append(H)\n" + row,
         {},
         2,
         {U("فیلد DocTitle در فایل ورودی وجود ندارد."), U("فیلد Amount در فایل ورودی وجود ندارد."),
          U("فیلد DocDate در فایل ورودی وجود ندارد."), U("فیلد DueDate در فایل ورودی وجود ندارد."),
          U("فیلد IsPaid در فایل ورودی وجود ندارد.")},
         nullptr,
         0},
    };
    const qsizetype before = Receipts(TDocCategory::dcTemp).size();
    // One importer serves every case; GoToFirstStage resets it before each import.
    TdmImport importer(*dm);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The file name is the case name with spaces replaced by underscores, so each case writes
        // its own file.
        const QString path = files.filePath(QString::fromUtf8(c.name).replace(u' ', u'_') + QStringLiteral(".xlsx"));
        if (c.raw.isEmpty())
            WriteWorkbook(python, path, c.body);
        else
            files.writeFile(QFileInfo(path).fileName(), c.raw);
        importer.GoToFirstStage();
        // Import returns true only for level 0 among these cases.
        EXPECT_EQ(importer.Import(kReceipt, TDocCategory::dcTemp, fields, path, -1), c.level == 0);
        EXPECT_EQ(importer.FileErrorLevel(), c.level);
        if (c.contains)
            EXPECT_TRUE(importer.Mess().contains(U(c.contains))) << Str(importer.Mess());
        else
            EXPECT_EQ(importer.Mess(), c.messages.join(u'\n'));
        // A refused file (level 2) is not checked for its row count.
        if (c.level < 2) {
            EXPECT_EQ(importer.TotalFileRec(), c.dataRows);
        }
        if (c.level == 2) {
            // A level-2 file cannot be left forward, and the stage stays on the source file.
            EXPECT_FALSE(importer.GoNextStage());
            EXPECT_EQ(importer.ImportStage(), TImportStage::isImSourceFile);
        }
    }
    // No case stores a receipt.
    EXPECT_EQ(Receipts(TDocCategory::dcTemp).size(), before);
}

TEST_F(ImportStructureTest, DamagedWorkbooksAreLevelTwoWithTheReadersText)
{
    const QString good = Workbook(QStringLiteral("good.xlsx"), "ws.append(H)\n");
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // The first half of a valid workbook's bytes, which the reader rejects as damaged.
    const QString truncated = files.writeFile(QStringLiteral("truncated.xlsx"), bytes.left(bytes.size() / 2));
    // More parts than the reader takes.
    const QString flood = files.filePath(QStringLiteral("flood.xlsx"));
    // Appends 10001 empty entries to a copy of the good workbook.
    RunPython(python, R"(
import sys, zipfile, shutil
shutil.copy(sys.argv[1], sys.argv[2])
with zipfile.ZipFile(sys.argv[2], "a") as z:
    for i in range(10001):
        z.writestr("extra/%d.txt" % i, "")
)",
              {good, flood});

    const struct {
        QString path;
        const char *contains;
    } cases[] = {
        {truncated, "آسیب دیده است و خوانده نشد"},
        {flood, "بیش از حد مجاز جزء دارد و خوانده نشد"},
    };
    TdmImport importer(*dm);
    for (const auto &c : cases) {
        SCOPED_TRACE(Str(c.path));
        // A clean file first: its level must not stand for the damaged one.
        ASSERT_TRUE(importer.Import(kReceipt, TDocCategory::dcTemp, fields, good, -1)) << Str(importer.Mess());
        EXPECT_FALSE(importer.Import(kReceipt, TDocCategory::dcTemp, fields, c.path, -1));
        EXPECT_EQ(importer.FileErrorLevel(), 2);
        EXPECT_TRUE(importer.Mess().contains(U(c.contains))) << Str(importer.Mess());
        EXPECT_FALSE(importer.GoNextStage());
    }
}

TEST_F(ImportStructureTest, AGoodFileUnderAPersianFolderReadsAndNoFileNameIsRefused)
{
    const QString latin =
        Workbook(QStringLiteral("persian.xlsx"), "ws.append(H)\nws.append(['t', 5, '1403/01/01', '', False, ''])\n");
    // A folder with a Persian name, so the path passed to the importer is not Latin.
    ASSERT_TRUE(QDir(files.path()).mkdir(U("اسناد دریافتی")));
    const QString persian = files.filePath(U("اسناد دریافتی/رسیدها.xlsx"));
    ASSERT_TRUE(QFile::copy(latin, persian));

    TdmImport importer(*dm);
    // An empty file name still returns true from Import, but with level 2, its own message and no
    // way forward.
    EXPECT_TRUE(importer.Import(kReceipt, TDocCategory::dcTemp, fields, QString(), -1));
    EXPECT_EQ(importer.FileErrorLevel(), 2);
    EXPECT_EQ(importer.Mess(), U("نام فایل مشخص نشده است."));
    EXPECT_FALSE(importer.GoNextStage());

    // The same workbook found through the Persian path imports at level 0 and can move on to the
    // read stage.
    EXPECT_TRUE(importer.Import(kReceipt, TDocCategory::dcTemp, fields, persian, -1)) << Str(importer.Mess());
    EXPECT_EQ(importer.FileErrorLevel(), 0);
    EXPECT_TRUE(importer.GoNextStage());
    EXPECT_EQ(importer.ImportStage(), TImportStage::isImToMemory);
    EXPECT_EQ(importer.CheckDocsResultCount(), (TCheckResultCount{1, 0, 0})); // the optional date left empty
}

} // namespace
