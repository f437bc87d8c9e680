#pragma once

// Helpers of the export tests: a workbook read back by openpyxl, a ztserver
// holding documents of one form type in both sections (one revoked, one
// with its optional date empty), and the data module that exports them.

#include "AdminServerFixture.h"
#include "dataset/ClientDataSet.h"
#include "documents/ExportDM.h"
#include "variant/Error.h"

#include <functional>

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace harkel::test {

// A workbook as openpyxl reads it: the sheet names and the rows of the
// first sheet, each cell a JSON value (null for an empty cell).
struct ReadBack {
    QStringList sheets;
    QList<QJsonArray> rows;
};
// Fails the test when openpyxl is missing or cannot read the file.
ReadBack ReadWorkbook(const QString &file);

// The documents of the fixture form type, as saved.
struct FixtureDoc {
    qint64 id = 0;
    QString docNo;
    QString docDate; // Jalali, padded
    bool archive = false;
    bool revoked = false;
    QString title;
    double amount = 0;
    QString dueDate; // empty: the optional date is left empty
    bool paid = false;
};

class ExportServerFixture : public AdminServerFixture {
protected:
    static inline const QString kFormType = QStringLiteral("ExportCase");

    void SetUp() override;
    void TearDown() override;

    // The form's field list as the page hands it over: "Name=Type" lines.
    static QStringList FieldLines();
    // Saves the fixture's documents (ids in docs, in saving order).
    void SaveDocs();
    // The ids of the docs by index.
    QList<qint64> Ids(std::initializer_list<int> indexes) const;

    std::unique_ptr<TdmExport> module;
    QList<FixtureDoc> docs;
};

// A main data module that lists documents 1 to 4 and hands them out, but
// for the ones it is told to refuse or to raise on.
class FakeGateway : public IExportGateway {
public:
    void GetDocList(const QString &, TDocCategory, const TDocFields &, TDocList &DocList,
                    QString &ErrorMessage) override
    {
        ErrorMessage = listError;
        if (listError.isEmpty())
            DocList = list;
    }
    qint64 GetDoc(qint64 SerialID, const QString &, TDocCategory, TNavAction, TDocData &DocData, qint64 &,
                  QString &ErrorMessage, bool LockDoc) override
    {
        EXPECT_FALSE(LockDoc);
        if (onGetDoc)
            onGetDoc(SerialID);
        if (SerialID == raiseOn)
            throw Error(QStringLiteral("ارتباط با سرور قطع شد."));
        if (refused.contains(SerialID)) {
            ErrorMessage = QStringLiteral("سند %1 خوانده نشد").arg(SerialID);
            return -1;
        }
        DocData.SetSerialID(SerialID);
        DocData.SetDocNo(QString::number(SerialID * 10));
        DocData.DocFields().Add(QStringLiteral("Note"), Variant(QStringLiteral("n%1").arg(SerialID)));
        return SerialID;
    }
    bool SetTable4Export(const QString &, QString &ErrorMessage) override
    {
        ErrorMessage = QStringLiteral("not used");
        return false;
    }
    dataset::ClientDataSet &Table4Export() override { return table; }

    TDocList list = {{1, 0, {}, {}, 0, TDocState::dsNormal},
                     {2, 0, {}, {}, 0, TDocState::dsNormal},
                     {3, 0, {}, {}, 0, TDocState::dsNormal},
                     {4, 0, {}, {}, 0, TDocState::dsNormal}};
    QString listError;
    QList<qint64> refused;
    qint64 raiseOn = -1;
    std::function<void(qint64)> onGetDoc;
    dataset::ClientDataSet table;
};

} // namespace harkel::test
