/*
 * Supplies the export tests with a workbook reader that runs openpyxl in a python3 child process
 * and parses the JSON it prints. It also supplies a server fixture that creates a TdmExport once
 * the admin server is set up, saves five documents of one form type, and maps document indexes to
 * their saved ids. SaveDocs must run before Ids, because each id stays 0 until saving fills it in.
 */
#include "ExportFixture.h"

#include "core/OrvelUtils.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

namespace harkel::test {

namespace {

// The script loads the workbook named by its first argument and turns dates and datetimes into ISO
// text, since JSON has no date type. It prints one object holding every sheet name and the first
// sheet's rows as lists of values.
const char *kReadScript = R"(
import sys, json, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
def cell(v):
    if isinstance(v, (datetime.datetime, datetime.date)):
        return v.isoformat()
    return v
rows = [[cell(c) for c in r] for r in wb.worksheets[0].iter_rows(values_only=True)]
print(json.dumps({"sheets": wb.sheetnames, "rows": rows}))
)";

} // namespace

ReadBack ReadWorkbook(const QString &file)
{
    ReadBack result;
    // A missing file records a failure and returns an empty ReadBack, so the caller's own size
    // checks report the mismatch instead of indexing into nothing.
    if (!QFileInfo::exists(file)) {
        ADD_FAILURE() << "no workbook " << Str(file);
        return result;
    }
    QProcess p;
    // The script is passed inline through -c, so the workbook path arrives as sys.argv[1].
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kReadScript), file});
    // The wait is capped at 120000 ms (two minutes). A timeout or a nonzero exit, such as a
    // missing openpyxl module, fails the test and includes the child's stderr.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << "openpyxl did not read " << Str(file) << ": " << p.readAllStandardError().toStdString();
        return result;
    }
    // Output that is not a JSON object parses to an empty object, which leaves both sheets and
    // rows empty.
    const QJsonObject read = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    for (const QJsonValue &sheet : read.value(QStringLiteral("sheets")).toArray())
        result.sheets.append(sheet.toString());
    for (const QJsonValue &row : read.value(QStringLiteral("rows")).toArray())
        result.rows.append(row.toArray());
    return result;
}

void ExportServerFixture::SetUp()
{
    AdminServerFixture::SetUp();
    module = std::make_unique<TdmExport>();
}

void ExportServerFixture::TearDown()
{
    // The module is released before the base fixture is torn down, which is the reverse of the
    // order in SetUp.
    module.reset();
    AdminServerFixture::TearDown();
}

QStringList ExportServerFixture::FieldLines()
{
    // These are the field columns in export order; Captions in the server test expects exactly
    // these names after the five fixed columns.
    return {QStringLiteral("Title=string"),     QStringLiteral("Amount=currency"), QStringLiteral("DocDate=datetime"),
            QStringLiteral("DueDate=datetime"), QStringLiteral("Paid=boolean"),    QStringLiteral("DocNo=string")};
}

void ExportServerFixture::SaveDocs()
{
    // Indexes 0 and 1 go to the temporary section and 2 to 4 to the archive. Index 3 is revoked,
    // index 1 has a document number that is not a number, index 4 writes 12 in Persian digits, and
    // indexes 1, 3 and 4 leave the due date empty.
    docs = {
        {0, QStringLiteral("101"), QStringLiteral("1402/01/05"), false, false, QStringLiteral("اول"), 1500.25,
         QStringLiteral("1402/02/01"), true},
        {0, QStringLiteral("abc"), QStringLiteral("1402/01/06"), false, false, QStringLiteral("دوم"), 20, {}, false},
        {0, QStringLiteral("5"), QStringLiteral("1402/03/01"), true, false, QStringLiteral("سوم"), 0,
         QStringLiteral("1403/12/30"), false},
        {0, QStringLiteral("7"), QStringLiteral("1402/03/02"), true, true, QStringLiteral("باطل"), 3, {}, true},
        {0, QStringLiteral("۱۲"), QStringLiteral("1402/03/10"), true, false, QStringLiteral("پنجم"), 4, {}, false},
    };
    for (FixtureDoc &doc : docs) {
        TDocFields fields;
        fields.Add(QStringLiteral("Title"), Variant(doc.title));
        // Currency is stored scaled by 10000, so 1500.25 becomes 15002500.
        fields.Add(QStringLiteral("Amount"), Variant(Currency::fromScaled(qint64(doc.amount * 10000))));
        fields.Add(QStringLiteral("DocDate"), Variant::fromDateTime(JalaliTextToDateTime(doc.docDate)));
        // An empty due date is saved as the integer 0 rather than as a datetime.
        fields.Add(QStringLiteral("DueDate"), doc.dueDate.isEmpty()
                                                  ? Variant(qint32(0))
                                                  : Variant::fromDateTime(JalaliTextToDateTime(doc.dueDate)));
        fields.Add(QStringLiteral("Paid"), Variant(doc.paid));
        fields.Add(QStringLiteral("DocNo"), Variant(doc.docNo));
        QString error;
        // The archive flag chooses between SaveDoc and TempSaveDoc. The first argument 0 asks both
        // to create a new document.
        doc.id = doc.archive ? dm->SaveDoc(0, kFormType, fields, error) : dm->TempSaveDoc(0, kFormType, fields, error);
        // A failed ASSERT returns from SaveDocs only, which leaves the later documents unsaved
        // with id 0.
        ASSERT_GT(doc.id, 0) << Str(error);
        // Revoking needs the id, so it can only follow the save.
        if (doc.revoked) {
            ASSERT_TRUE(dm->RevokeDoc(doc.id, kFormType, error)) << Str(error);
        }
    }
}

QList<qint64> ExportServerFixture::Ids(std::initializer_list<int> indexes) const
{
    QList<qint64> ids;
    // Ids come back in the order the indexes are given, and a repeated index repeats its id.
    for (int i : indexes)
        ids.append(docs.at(i).id);
    return ids;
}

} // namespace harkel::test
