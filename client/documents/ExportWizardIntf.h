#pragma once

// What the document page needs of the document export wizard: the dialog
// that writes the documents of one type and category to a workbook. The page
// hands it the data source, the document type, the category and the form's
// field list, and shows it modally. The page does not own the wizard.

#include "records/DocContent.h"

#include <QString>
#include <QStringList>

namespace harkel {

class TDataSource;

class IExportWizard {
public:
    virtual ~IExportWizard() = default;

    virtual void SetDataSource(TDataSource *Value) = 0;
    virtual void SetFormType(const QString &Value) = 0;
    virtual void SetDocCategory(TDocCategory Value) = 0;
    // The form's fields as Name=Type lines; replaces the previous list.
    virtual void SetFieldsNameAndType(const QStringList &Value) = 0;
    // Shows the wizard modally; its dialog result.
    virtual int ShowModal() = 0;
};

} // namespace harkel
