#pragma once

// Helpers of the export tests: a workbook read back by openpyxl, a ztserver
// holding documents of one form type in both sections (one revoked, one
// with its optional date empty), and the data module that exports them.

#include "AdminServerFixture.h"
#include "documents/ExportDM.h"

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

} // namespace harkel::test
