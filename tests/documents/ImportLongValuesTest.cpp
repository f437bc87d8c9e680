// Long values refused by the import against a real ztserver: the result
// workbook is written whatever the messages' length, read back by openpyxl.

#include "ImportTestSupport.h"

#include "documents/ImportDM.h"

#include <algorithm>

using namespace harkel;
using namespace harkel::test;

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

class ImportLongValuesTest : public ImportServerFixture {
protected:
    // Imports the file with the field list up to the end of the save stage.
    void ReadAndSave(TdmImport &importer, const QString &path, const QStringList &fieldList)
    {
        ASSERT_TRUE(importer.Import(kReceipt, TDocCategory::dcTemp, fieldList, path, -1) ||
                    importer.FileErrorLevel() == 1)
            << Str(importer.Mess());
        ASSERT_TRUE(importer.GoNextStage()) << Str(importer.Mess());
        ASSERT_TRUE(importer.GoNextStage()) << Str(importer.Mess());
        ASSERT_EQ(importer.ImportStage(), TImportStage::isImSave);
    }
};

// A row of two money fields holding a 20,000-digit text each: the good rows
// are stored, and the result workbook is written, naming the refused
// amount by its first 40 digits and "…" in each field. A message longer
// than a cell holds (a 32,767-letter text that is no amount, quoted whole
// by the conversion) is cut to the cell's 32,767 characters, its last one
// "…"; the rest of the row stays as it was.
TEST_F(ImportLongValuesTest, TheResultWorkbookIsWrittenWhateverTheMessagesLength)
{
    // The receipt's fields with a second money field.
    QStringList twoAmounts = fields;
    const auto amount = std::find_if(fields.cbegin(), fields.cend(), [](const QString &line) {
        return line.startsWith(QStringLiteral("Amount"), Qt::CaseInsensitive);
    });
    ASSERT_NE(amount, fields.cend());
    twoAmounts.append(QStringLiteral("Credit") + amount->mid(6));

    const QString path = Workbook(QStringLiteral("long.xlsx"), R"(
ok = "1403/02/01"
digits = "1234567890" * 2000
ws.append(H + ["Credit"])
ws.append(["Good first", 5, ok, ok, True, None, 5])         # 2
ws.append(["Long digits", digits, ok, ok, True, None, digits])  # 3
ws.append(["Long letters", "x" * 32767, ok, ok, True, None, 7])   # 4
ws.append(["Good last", 6, ok, ok, True, None, 6])          # 5
)");
    TdmImport importer(*dm);
    ReadAndSave(importer, path, twoAmounts);
    EXPECT_EQ(importer.SaveResultCount(), (TSaveResultCount{2, 2}));
    const QString result = files.filePath(QStringLiteral("long-result.xlsx"));
    ASSERT_TRUE(importer.SaveReports(result)) << Str(importer.Mess());
    EXPECT_TRUE(importer.Mess().isEmpty()) << Str(importer.Mess());

    const QList<QStringList> back = ReadBack(python, result, QStringLiteral("DocReceipt"));
    ASSERT_EQ(back.size(), 5);
    const QString tooLarge =
        U("مبلغ 1234567890123456789012345678901234567890… بزرگتر از آن است که در این فیلد جا شود.");
    EXPECT_EQ(back[2][1], U("خطا در مقدار ورودی فیلد Amount - متن خطا: ") + tooLarge + u'\n' +
                              U("خطا در مقدار ورودی فیلد Credit - متن خطا: ") + tooLarge);
    EXPECT_EQ(back[2][0], QStringLiteral("-2"));
    EXPECT_EQ(back[2][2], U("Long digits"));

    const QString letters = back[3][1];
    EXPECT_EQ(letters.size(), 32767);
    EXPECT_TRUE(letters.startsWith(U("خطا در مقدار ورودی فیلد Amount - متن خطا: مقدار «xxx"))) << Str(letters.left(80));
    EXPECT_TRUE(letters.endsWith(U("xxx…"))) << Str(letters.right(80));
    EXPECT_EQ(back[3][0], QStringLiteral("-2"));
    EXPECT_EQ(back[3][2], U("Long letters"));

    for (const int row : {1, 4}) {
        EXPECT_GT(back[row][0].toLongLong(), 0) << Str(back[row].join(u'|'));
        EXPECT_EQ(back[row][1], QString());
    }
    const TDocList stored = Receipts(TDocCategory::dcTemp);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(Stored(stored[0].SerialID).Items(QStringLiteral("Credit")).toInt64() +
                  Stored(stored[1].SerialID).Items(QStringLiteral("Credit")).toInt64(),
              11);
}

} // namespace
