#pragma once

// What the document page needs of the import wizard: the dialog that leads
// the user through a document import. The page hands it the data source, the
// document type, the category, the form's field list with the fields'
// captions and the lock of its current document, binds the importer's six
// progress events to the handlers below, and shows it modally. The page does
// not own the wizard.

#include "records/DocContent.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

namespace harkel {

class TDataSource;

class IImportWizard {
public:
    virtual ~IImportWizard() = default;

    virtual void SetDataSource(TDataSource *Value) = 0;
    virtual void SetFormType(const QString &Value) = 0;
    virtual void SetDocCategory(TDocCategory Value) = 0;
    // The form's fields as Name=Type lines; replaces the previous list.
    virtual void SetFieldsNameAndType(const QStringList &Value) = 0;
    // The captions of the form's fields by field name, for the importer's
    // messages; replaces the previous ones.
    virtual void SetFieldCaptions(const QHash<QString, QString> &Value) = 0;
    // The server lock of the page's current document, kept by the import.
    virtual void SetCurrentZTDocID(qint64 Value) = 0;
    // Shows the wizard modally; its dialog result.
    virtual int ShowModal() = 0;

    // The importer's progress events, each with the importer as Sender.
    virtual void StartNextImportStage(QObject *Sender, qint32 Max) = 0;
    virtual void ProgressNextImportStage(QObject *Sender, qint32 Position) = 0;
    virtual void FinishNextImportStage(QObject *Sender) = 0;
    virtual void StartSaveReport(QObject *Sender, qint32 Max) = 0;
    virtual void ProgressSaveReport(QObject *Sender, qint32 Position) = 0;
    virtual void FinishSaveReport(QObject *Sender) = 0;
};

} // namespace harkel
