#pragma once

// Workbooks for the import tests, written by openpyxl (an independent
// writer), and the documents of the receipt form as the server holds them.

#include "AdminServerFixture.h"
#include "ReceiptDocForm.h"
#include "TempDir.h"
#include "XlsxFixtures.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace harkel::test {

// Runs a python body with openpyxl: `wb` a new workbook whose active sheet
// `ws` is "DocReceipt", `H` the receipt's header row, `path` the file. The
// body writes the sheet; the workbook is saved afterwards, and `after`
// runs on the saved file (cached_value(ref, v) puts a stored result into a
// formula cell, as a spreadsheet program that calculated it would).
inline void WriteWorkbook(const QString &python, const QString &path, const QByteArray &body,
                          const QByteArray &after = {})
{
    const QByteArray script = R"(
import sys, datetime, re, zipfile, openpyxl
path = sys.argv[1]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "DocReceipt"
H = ["DocTitle", "Amount", "DocDate", "DueDate", "IsPaid", "_SerialID"]
def cached_value(ref, value):
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    name = "xl/worksheets/sheet1.xml"
    xml = parts[name].decode("utf-8")
    xml, n = re.subn(r'(<c r="%s"[^>]*>)<f>(.*?)</f>(<v\s*/>|<v></v>)?' % ref,
                     lambda m: m.group(1) + "<f>" + m.group(2) + "</f><v>" + value + "</v>", xml)
    assert n == 1, xml
    parts[name] = xml.encode("utf-8")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for k, v in parts.items():
            z.writestr(k, v)
)" + body + "\nwb.save(path)\n" +
                              after;
    RunPython(python, script, {path});
}

// The rows of a workbook's sheet as openpyxl reads them: one list of cell
// texts per row ("" for an empty cell).
inline QList<QStringList> ReadBack(const QString &python, const QString &path, const QString &sheet)
{
    const QByteArray out = RunPython(python, R"(
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb[sys.argv[2]]
rows = [["" if v is None else str(v) for v in row] for row in ws.iter_rows(values_only=True)]
sys.stdout.write(json.dumps(rows))
)",
                                     {path, sheet});
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(out).array()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells.append(cell.toString());
        rows.append(cells);
    }
    return rows;
}

// The server fixture with openpyxl and the receipt form's field list.
class ImportServerFixture : public AdminServerFixture {
protected:
    void SetUp() override
    {
        AdminServerFixture::SetUp();
        python = PythonWithOpenpyxl();
        ASSERT_FALSE(python.isEmpty()) << "python3-openpyxl is needed (scripts/setup installs it)";
        TReceiptDocForm form;
        fields = form.FieldsNameAndType();
        // A second client with the rights on receipts: the administrator
        // logged in once more, with locks of its own.
        second = SignIn(server::Database::adminUserName());
    }

    void TearDown() override
    {
        second.reset();
        ImportServerFixture::AdminServerFixture::TearDown();
    }

    QString Workbook(const QString &name, const QByteArray &body, const QByteArray &after = {})
    {
        const QString path = files.filePath(name);
        WriteWorkbook(python, path, body, after);
        return path;
    }

    // The receipts of a category as the second client lists them.
    TDocList Receipts(TDocCategory category)
    {
        TDocList list;
        QString message;
        second->GetDocList(kReceipt, category, TDocFields(), list, message);
        EXPECT_TRUE(message.isEmpty()) << Str(message);
        return list;
    }

    // A stored receipt's fields, read by the second client without a lock.
    TDocFields Stored(qint64 serialID, TDocCategory category = TDocCategory::dcTemp)
    {
        TDocData doc;
        qint64 lock = -1;
        QString message;
        EXPECT_EQ(second->GetDoc(serialID, kReceipt, category, TNavAction::naGoto, doc, lock, message, false), serialID)
            << Str(message);
        return doc.DocFields();
    }

    // A receipt stored as the page would store it.
    qint64 StoreReceipt(const QString &title, TDocCategory category = TDocCategory::dcTemp)
    {
        TDocFields f;
        f.Add(QStringLiteral("DocTitle"), Variant(title));
        f.Add(QStringLiteral("Amount"), Variant(qint64(10)));
        f.Add(QStringLiteral("DocDate"), Variant::fromDateTime(45371));
        f.Add(QStringLiteral("DueDate"), Variant(0));
        f.Add(QStringLiteral("IsPaid"), Variant(false));
        QString message;
        const qint64 id = dm->ImportDoc(0, kReceipt, category, f, message);
        EXPECT_GT(id, 0) << Str(message);
        return id;
    }

    std::unique_ptr<TdmMain> second;
    QString python;
    QStringList fields;
    TempDir files;
};

} // namespace harkel::test
