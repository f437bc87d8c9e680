// The document and table export against a real ztserver, each workbook
// read back by openpyxl; the export module over a fake gateway for the
// documents the server does not hand out and for failures mid-export.

#include "ExportFixture.h"
#include "ReceiptDocForm.h"

#include "OrvelAutoForms.h"
#include "core/OrvelUtils.h"
#include "dataset/ClientDataSet.h"
#include "documents/ClientDataSources.h"
#include "variant/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <functional>

using namespace harkel;
using namespace harkel::test;

namespace {

// Every failure text checked below ends with "\n\r" followed by this text.
const QString kNotDone = QStringLiteral("استخراج انجام نشد");

// The header row has the five fixed columns the export writes, followed by the field names of
// FieldLines in the same order.
QJsonArray Captions()
{
    return {QStringLiteral("شماره ثبت ماشینی"),
            QStringLiteral("تاریخ ثبت"),
            QStringLiteral("شماره سند"),
            QStringLiteral("تاریخ سند"),
            QStringLiteral("باطله"),
            QStringLiteral("Title"),
            QStringLiteral("Amount"),
            QStringLiteral("DocDate"),
            QStringLiteral("DueDate"),
            QStringLiteral("Paid"),
            QStringLiteral("DocNo")};
}

// The row a document must come out as.
QJsonArray ExpectedRow(const FixtureDoc &doc)
{
    // A due date saved as integer 0 must come out as an empty cell, which openpyxl reads as null.
    const QJsonValue due = doc.dueDate.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(doc.dueDate);
    // Today's Jalali date fills the save-date column because SaveDocs runs during the test. The
    // document number and the document date each appear twice: once in a fixed column and once in
    // their own field column.
    return {doc.id,     TodayJalali(true), doc.docNo, doc.docDate, doc.revoked, doc.title,
            doc.amount, doc.docDate,       due,       doc.paid,    doc.docNo};
}

std::string Text(const QJsonArray &row)
{
    // Rows are compared as compact JSON text, so a failing check prints both rows in full.
    return QJsonDocument(row).toJson(QJsonDocument::Compact).toStdString();
}

class ExportServerTest : public ExportServerFixture {};

struct FilterCase {
    const char *name;
    TDocCategory category;
    // The filter the wizard's binder would collect.
    std::function<TDocFields(const QList<FixtureDoc> &docs)> filter;
    // This field is an existing list of indexes into the fixture's documents; empty means none.
    QList<int> exported; // indexes into the fixture's documents; empty: none
};

// The pairs are added in the order given, and keys are read as Latin-1.
TDocFields Keys(std::initializer_list<std::pair<const char *, Variant>> pairs)
{
    TDocFields fields;
    for (const auto &[key, value] : pairs)
        fields.Add(QString::fromLatin1(key), value);
    return fields;
}

// This value stands for a checked ExportRevoked box in the filters below.
const Variant kChecked = Variant::fromInteger(1, varSmallint);

// Padded Jalali text is turned into a datetime variant, the form the date filters take.
Variant Day(const QString &jalali)
{
    return Variant::fromDateTime(JalaliTextToDateTime(jalali));
}

TEST_F(ExportServerTest, FiltersPickTheDocumentsEachWorkbookHolds)
{
    SaveDocs();
    // The temporary section holds documents 0 and 1, and the archive holds 2, 3 and 4, where 3 is
    // revoked. Each case lists the indexes it expects in the order rows are written.
    const FilterCase cases[] = {
        {"temporary section as the wizard opens",
         TDocCategory::dcTemp,
         [](const auto &) {
             return Keys({{"ExportRevoked", kChecked}});
         },
         {0, 1}},
        {"archive as the wizard opens, revoked included",
         TDocCategory::dcArchive,
         [](const auto &) {
             return Keys({{"ExportRevoked", kChecked}});
         },
         {2, 3, 4}},
        {"archive with the revoked box unchecked",
         TDocCategory::dcArchive,
         [](const auto &) { return TDocFields(); },
         {2, 4}},
        {"machine number from one id to the same id",
         TDocCategory::dcArchive,
         [](const auto &d) {
             // The range runs from one id to the same id, so these bounds are inclusive.
             return Keys({{"SerialIDFrom", Variant(qint32(d[4].id))},
                          {"SerialIDTo", Variant(qint32(d[4].id))},
                          {"ExportRevoked", kChecked}});
         },
         {4}},
        {"save dates from today to today include today's documents",
         TDocCategory::dcArchive,
         [](const auto &) {
             // All archive documents were saved today, so a from-today-to-today range must cover
             // the whole day.
             return Keys({{"SaveDateFrom", Day(TodayJalali(true))},
                          {"SaveDateTo", Day(TodayJalali(true))},
                          {"ExportRevoked", kChecked}});
         },
         {2, 3, 4}},
        {"document dates with both ends included",
         TDocCategory::dcArchive,
         [](const auto &) {
             // 1402/03/02 to 1402/03/10 takes document 3 (03/02) and document 4 (03/10) but leaves
             // out document 2 (03/01).
             return Keys({{"DocDateFrom", Day(QStringLiteral("1402/03/02"))},
                          {"DocDateTo", Day(QStringLiteral("1402/03/10"))},
                          {"ExportRevoked", kChecked}});
         },
         {3, 4}},
        {"number bounds leave a number that is no number out",
         TDocCategory::dcTemp,
         [](const auto &) {
             // In the temporary section, "101" falls inside 100 to 200, while "abc" is not a
             // number and is left out rather than failing the export.
             return Keys(
                 {{"DocNoFrom", Variant(qint32(100))}, {"DocNoTo", Variant(qint32(200))}, {"ExportRevoked", kChecked}});
         },
         {0}},
        {"a number in Persian digits reads",
         TDocCategory::dcArchive,
         [](const auto &) {
             // No ExportRevoked key is given, so revoked document 3 is left out. Document 4's
             // number, written in Persian digits, must read as 12.
             return Keys({{"DocNoFrom", Variant(qint32(12))}, {"DocNoTo", Variant(qint32(12))}});
         },
         {4}},
        {"nothing matches",
         TDocCategory::dcArchive,
         [](const auto &) {
             // Only a lower bound of 9999 is given and no document number reaches it, so the
             // export must fail with the no-documents text.
             return Keys({{"DocNoFrom", Variant(qint32(9999))}});
         },
         {}},
    };
    int n = 0;
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes to its own .txt path, and the export is expected to write the workbook
        // under the same name with .xlsx instead.
        const QString file = m_dir.filePath(QStringLiteral("case%1.txt").arg(++n));
        const QString written = m_dir.filePath(QStringLiteral("case%1.xlsx").arg(n));
        const TDocFields filter = c.filter(docs);
        // The error is seeded with text so the success branch can check that the export clears it.
        QString error = QStringLiteral("stale");
        const bool ok = module->XlsxExport(kFormType, c.category, FieldLines(), filter, file, error);
        if (c.exported.isEmpty()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, QStringLiteral("هیچ سندی با مشخصات مورد نظر برای استخراج وجود ندارد.") +
                                 QStringLiteral("\n\r") + kNotDone);
            // A failed export must leave no workbook behind.
            EXPECT_FALSE(QFileInfo::exists(written));
            continue;
        }
        ASSERT_TRUE(ok) << Str(error);
        EXPECT_TRUE(error.isEmpty()) << Str(error);
        EXPECT_FALSE(QFileInfo::exists(file)) << "the extension is replaced";
        const ReadBack book = ReadWorkbook(written);
        // The single sheet is named "Doc" followed by the form type.
        EXPECT_EQ(book.sheets, QStringList{QStringLiteral("DocExportCase")});
        // The workbook holds one header row plus one row per expected document.
        ASSERT_EQ(book.rows.size(), c.exported.size() + 1);
        EXPECT_EQ(Text(book.rows.at(0)), Text(Captions()));
        for (int i = 0; i < c.exported.size(); ++i)
            EXPECT_EQ(Text(book.rows.at(i + 1)), Text(ExpectedRow(docs.at(c.exported.at(i)))));
    }
}

} // namespace

namespace {

// These tests run the module over FakeGateway with no server, so list failures, refusals,
// exceptions and stops can be arranged.
class ExportModuleTest : public ::testing::Test {
protected:
    // The ids in the first column of the workbook's data rows.
    QList<qint64> WrittenIds(const QString &file)
    {
        QList<qint64> ids;
        const ReadBack book = ReadWorkbook(file);
        // Row 0 is the header, and column 0 holds the machine number.
        for (qsizetype r = 1; r < book.rows.size(); ++r)
            ids.append(book.rows.at(r).at(0).toInteger());
        return ids;
    }

    TempDir dir;
    FakeGateway gateway;
    // The module gets a null first argument and the fake gateway, so every list and document it
    // reads comes from FakeGateway.
    TdmExport module{nullptr, &gateway};
    // The field is named NOTE while the fake stores "Note", so the column must match names
    // regardless of case.
    const QStringList fields = {QStringLiteral("NOTE=string")};
};

TEST_F(ExportModuleTest, DocumentsThatDoNotLoadAreNamedAndTheOthersWritten)
{
    // Refusing documents 2 and 4 must still let the export succeed with documents 1 and 3.
    gateway.refused = {2, 4};
    QList<qint32> progress;
    module.OnProgressExport = [&](QObject *, qint32 Position) { progress.append(Position); };
    const QString file = dir.filePath(QStringLiteral("docs.xlsx"));
    QString error;
    ASSERT_TRUE(module.XlsxExport(QStringLiteral("T"), TDocCategory::dcArchive, fields, TDocFields(), file, error));
    // The text gives the count and the ids of the skipped documents, then only the first refusal's
    // own message, the one for document 2.
    EXPECT_EQ(error, QStringLiteral("استخراج انجام شد، اما 2 سند به دلیل خطا در دریافت از سرور در فایل نیامد. "
                                    "شماره ثبت ماشینی این اسناد: 2، 4\n\rسند 2 خوانده نشد"));
    EXPECT_EQ(WrittenIds(file), (QList<qint64>{1, 3}));
    // One position is reported for each of the four listed documents, refused ones included,
    // counting from 0.
    EXPECT_EQ(progress, (QList<qint32>{0, 1, 2, 3}));
    // The field column reads the document's field whatever its case.
    EXPECT_EQ(ReadWorkbook(file).rows.at(1).at(5).toString(), QStringLiteral("n1"));
}

TEST_F(ExportModuleTest, FailuresWriteNothingAndKeepAnEarlierFile)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString reason; // the text before the line break
    } cases[] = {
        {"the list cannot be read", [&] { gateway.listError = QStringLiteral("فهرست خوانده نشد"); },
         QStringLiteral("فهرست خوانده نشد")},
        {"no document loads",
         [&] {
             // When every document is refused, the export fails with the first refusal's message.
             gateway.refused = {1, 2, 3, 4};
         },
         QStringLiteral("سند 1 خوانده نشد")},
        {"the server raises mid-export", [&] { gateway.raiseOn = 3; }, QStringLiteral("ارتباط با سرور قطع شد.")},
        {"a stop asked mid-export",
         [&] {
             // The stop is asked while document 3 is being fetched, in the middle of the export.
             gateway.onGetDoc = [&](qint64 id) {
                 if (id == 3)
                     module.Stop();
             };
         },
         QStringLiteral("عملیات به درخواست کاربر لغو شد.")},
        {"a stop asked at the last document's progress",
         [&] {
             // Stopping at position 3, the last of 0 to 3, must still cancel the export rather
             // than write a file.
             module.OnProgressExport = [&](QObject *, qint32 Position) {
                 if (Position == 3)
                     module.Stop();
             };
         },
         QStringLiteral("عملیات به درخواست کاربر لغو شد.")},
    };
    // The file already holds text that is not a workbook, so each failing case can prove it is
    // left unchanged.
    const QString file = dir.writeFile(QStringLiteral("earlier.xlsx"), "earlier workbook");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The gateway and the module are shared by all cases, so each case starts from a clean
        // state.
        gateway.listError.clear();
        gateway.refused.clear();
        gateway.raiseOn = -1;
        gateway.onGetDoc = {};
        module.OnProgressExport = {};
        c.arrange();
        int finished = 0;
        module.OnFinishExport = [&](QObject *) { ++finished; };
        QString error;
        EXPECT_FALSE(module.XlsxExport(QStringLiteral("T"), TDocCategory::dcTemp, fields, TDocFields(), file, error));
        EXPECT_EQ(error, c.reason + QStringLiteral("\n\r") + kNotDone);
        EXPECT_EQ(dir.readFile(QStringLiteral("earlier.xlsx")), QByteArray("earlier workbook"));
        // Hidden files are listed too, so no temporary file may remain next to the earlier one.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("earlier.xlsx")});
        EXPECT_FALSE(module.Exporting());
    }
    // A stop asked during one export does not reach the next.
    gateway.onGetDoc = {};
    module.OnProgressExport = {};
    QString error;
    // This export runs after the stop cases and overwrites earlier.xlsx with all four documents,
    // which shows the stop flag was reset.
    EXPECT_TRUE(module.XlsxExport(QStringLiteral("T"), TDocCategory::dcTemp, fields, TDocFields(), file, error))
        << Str(error);
    EXPECT_EQ(WrittenIds(file), (QList<qint64>{1, 2, 3, 4}));
}

TEST_F(ExportModuleTest, TableNamesThatAreNoPlainFileNameAreRefused)
{
    const QString folder = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The names cover separators of both kinds, dot names, a control character and a blank name.
    for (const QString &name :
         {QStringLiteral("../documents"), QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral(".."),
          QStringLiteral("."), QStringLiteral("log\x01"), QStringLiteral(" ")}) {
        SCOPED_TRACE(Str(name));
        QString error;
        EXPECT_FALSE(module.Table2XlsxExport(name, folder, error));
        // The refused name is wrapped by LeftToRightIsolate inside the right-to-left message.
        EXPECT_EQ(error, QStringLiteral("نام جدول «%1» برای نام فایل مجاز نیست.").arg(LeftToRightIsolate(name)) +
                             QStringLiteral("\n\r") + kNotDone);
    }
    // Nothing is written in the folder or in its parent, where "../documents" would have landed.
    EXPECT_TRUE(QDir(folder).isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

TEST_F(ExportServerTest, TablesThroughTheMainDataModule)
{
    SaveDocs();
    // The folder is given without a trailing separator.
    const QString folder = m_dir.filePath(QStringLiteral("جداول"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A second client signed in as admin reads the same table to build the expected count, header
    // and first cell.
    const std::unique_ptr<TdmMain> reader = SignIn(server::Database::adminUserName());
    for (const QString &table : {QStringLiteral("documents"), QStringLiteral("code_types")}) {
        SCOPED_TRACE(Str(table));
        QList<qint32> events;
        // The start is recorded as -Max, progress as its position and the finish as 0, so one list
        // checks both the values and their order.
        module->OnStartExport = [&](QObject *, qint32 Max) { events.append(-Max); };
        module->OnProgressExport = [&](QObject *, qint32 Position) { events.append(Position); };
        module->OnFinishExport = [&](QObject *) { events.append(0); };
        QString error;
        ASSERT_TRUE(module->Table2XlsxExport(table, folder, error)) << Str(error);
        EXPECT_TRUE(error.isEmpty());
        // After a table export, the module leaves the data module disconnected.
        EXPECT_FALSE(dm->Connected());

        // The table as another client reads it.
        QString readerError;
        ASSERT_TRUE(reader->SetTable4Export(table, readerError)) << Str(readerError);
        reader->cdsTable4Export.Open();
        const int count = reader->cdsTable4Export.RecordCount();
        QJsonArray header;
        for (const auto &field : reader->cdsTable4Export.Fields())
            header.append(field->FieldName());
        const QString firstCell = reader->cdsTable4Export.CellValue(0, 0).toString();
        reader->cdsTable4Export.Close();
        // At least two records are required so the check covers more than a single row.
        ASSERT_GT(count, 1);

        // Table progress counts from 1 to count, unlike the document export, which counts from 0.
        // For 3 records the events are -3, 1, 2, 3, 0.
        QList<qint32> expected{-count};
        for (int i = 1; i <= count; ++i)
            expected.append(i);
        expected.append(0);
        EXPECT_EQ(events, expected);
        const ReadBack book = ReadWorkbook(QDir(folder).filePath(table + QStringLiteral(".xlsx")));
        EXPECT_EQ(book.sheets, QStringList{table});
        ASSERT_EQ(book.rows.size(), count + 1);
        EXPECT_EQ(Text(book.rows.at(0)), Text(header));
        // The first data cell is compared as text through QVariant, since its JSON type may differ
        // from the data set's.
        EXPECT_EQ(book.rows.at(1).at(0).toVariant().toString(), firstCell);
    }

    // A table the server does not allow: its text, and no file.
    QString error;
    // The server refuses this table, and no file may appear for it.
    EXPECT_FALSE(module->Table2XlsxExport(QStringLiteral("secret"), folder, error));
    EXPECT_EQ(error, QStringLiteral("جدول «secret» برای استخراج مجاز نیست.") + QStringLiteral("\n\r") + kNotDone);
    // Only the two files written in the loop are present; entryList sorts them by name.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{QStringLiteral("code_types.xlsx"), QStringLiteral("documents.xlsx")}));
}

TEST_F(ExportServerTest, TheFormsFieldListTypesTheColumns)
{
    // A receipt saved from its form with the optional date left unchecked.
    TReceiptDocForm form;
    form.DocTitle->setText(QStringLiteral("رسید یک"));
    // The amount is a Currency here, but the form's field list types it int64, so it must read
    // back as the integer 25000.
    form.Amount->SetAFValue(Variant(Currency::fromInteger(25000)));
    form.DocDate->SetAFValue(Variant::fromDateTime(JalaliTextToDateTime(QStringLiteral("1402/05/01"))));
    form.IsPaid->setChecked(true);
    TAutoForm binder(&form);
    TDocFields fields;
    binder.Save(fields);
    QString error;
    const qint64 id = dm->TempSaveDoc(0, kReceipt, fields, error);
    ASSERT_GT(id, 0) << Str(error);

    // The form supplies the field list itself, rather than the fixture's FieldLines.
    const QStringList lines = form.FieldsNameAndType();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("DocTitle=string"), QStringLiteral("Amount=int64"),
                                  QStringLiteral("DocDate=datetime"), QStringLiteral("DueDate=datetime"),
                                  QStringLiteral("IsPaid=boolean")}));
    const QString file = m_dir.filePath(QStringLiteral("receipts.xlsx"));
    ASSERT_TRUE(module->XlsxExport(kReceipt, TDocCategory::dcTemp, lines, TDocFields(), file, error)) << Str(error);
    const ReadBack book = ReadWorkbook(file);
    EXPECT_EQ(book.sheets, QStringList{QStringLiteral("DocReceipt")});
    ASSERT_EQ(book.rows.size(), 2);
    // The document-number column is null because the form sets none. The document-date column
    // shows the DocDate field's 1402/05/01, and the unchecked due date is null.
    EXPECT_EQ(Text(book.rows.at(1)),
              Text(QJsonArray{id, TodayJalali(true), QJsonValue(), QStringLiteral("1402/05/01"), false,
                              QStringLiteral("رسید یک"), 25000, QStringLiteral("1402/05/01"), QJsonValue(), true}));
}

TEST_F(ExportServerTest, DataSourceHandsItsEventsToTheModule)
{
    SaveDocs();
    TClientDataSource source(*dm);
    int starts = 0;
    int finishes = 0;
    // The sender must be the module, which shows the data source forwards the module's own events.
    source.OnStartExport = [&](QObject *Sender, qint32) {
        EXPECT_EQ(Sender, module.get());
        ++starts;
    };
    source.OnFinishExport = [&](QObject *) { ++finishes; };
    const QString file = m_dir.filePath(QStringLiteral("a.xlsx"));
    ASSERT_TRUE(source.ExportDocs(kFormType, TDocCategory::dcTemp, FieldLines(), TDocFields(), file))
        << Str(source.ErrorMessage());
    EXPECT_TRUE(source.ErrorMessage().isEmpty());
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(finishes, 1);

    // Without handlers the module's earlier ones are cleared, not called.
    source.OnStartExport = {};
    source.OnFinishExport = {};
    // With empty handlers the counters stay at 1, and the module's start handler is left empty.
    ASSERT_TRUE(source.ExportDocs(kFormType, TDocCategory::dcTemp, FieldLines(), TDocFields(), file));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(module->OnStartExport);

    // A failure leaves its text in the data source.
    EXPECT_FALSE(
        source.ExportDocs(QStringLiteral("NoSuchType"), TDocCategory::dcTemp, FieldLines(), TDocFields(), file));
    // An unknown form type lists no documents, so the no-documents failure text is kept in the
    // source's ErrorMessage.
    EXPECT_EQ(source.ErrorMessage(), QStringLiteral("هیچ سندی با مشخصات مورد نظر برای استخراج وجود ندارد.") +
                                         QStringLiteral("\n\r") + kNotDone);
}

} // namespace
