#pragma once

// The importer of document workbooks as its users see it: the import wizard
// drives it stage by stage and the document page installs the wizard's
// progress handlers in it. The one implementation is TdmImport (ImportDM),
// created and owned by the client data source.

#include "records/DocContent.h"
#include "variant/Error.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace harkel {

// The five stages of an import, in the order they are passed.
enum class TImportStage { isImSourceFile, isImToMemory, isImSave, isImReport, isFinish };

// The counts of the in-memory stage: rows with input errors, rows that
// overwrite a stored document, rows that become new documents.
struct TCheckResultCount {
    qint32 ErrorDocs = 0;
    qint32 ExistedDocs = 0;
    qint32 NewDocs = 0;
    friend bool operator==(const TCheckResultCount &, const TCheckResultCount &) = default;
};

// The counts of the save stage.
struct TSaveResultCount {
    qint32 NotSavedDocs = 0;
    qint32 SavedDocs = 0;
    friend bool operator==(const TSaveResultCount &, const TSaveResultCount &) = default;
};

// A failed importer operation. The message is the Persian text to show.
class EFileImporterError : public Error {
public:
    using Error::Error;
};

// Every operation but SaveSampleFile reports an unexpected failure inside the
// importer by throwing EFileImporterError with the failure's own message;
// SaveSampleFile reports through its result and Mess. Refusals that are part
// of the stage rules (a stage that may not be left, a failed read or save)
// are results with Mess, not exceptions.
class IFileImporter {
public:
    virtual ~IFileImporter() = default;

    // 1. No effect.
    virtual void CheckDocs() = 0;
    // 2.-9. The state of the import.
    virtual TCheckResultCount CheckDocsResultCount() const = 0;
    virtual TDocCategory DocCategory() const = 0;
    // The importer's own field list (Name=Type lines), not a copy.
    virtual const QStringList &FieldsNameAndType() const = 0;
    // Of the structure check: 0 clean, 1 warnings, 2 errors.
    virtual qint32 FileErrorLevel() const = 0;
    virtual QString FileName() const = 0;
    virtual QString FormType() const = 0;
    virtual TImportStage ImportStage() const = 0;
    // The message of the last check or failure, one line per message.
    virtual QString Mess() const = 0;
    // 10.-15. The progress handlers as set.
    virtual TOnFinishProgress OnFinishNextImportStage() const = 0;
    virtual TOnFinishProgress OnFinishSaveReport() const = 0;
    virtual TOnProgress OnProgressNextImportStage() const = 0;
    virtual TOnProgress OnProgressSaveReport() const = 0;
    virtual TOnStartProgress OnStartNextImportStage() const = 0;
    virtual TOnStartProgress OnStartSaveReport() const = 0;
    // 16.-17.
    virtual TSaveResultCount SaveResultCount() const = 0;
    // The number of data rows of the chosen sheet: the in-memory stage's
    // progress maximum.
    virtual qint32 TotalFileRec() const = 0;
    // 18.-20. The stage machine. GoNextStage answers false when the stage may
    // not be left or its work failed (Mess tells why).
    virtual bool GoNextStage() = 0;
    virtual bool GoPreStage() = 0;
    virtual void GoToFirstStage() = 0;
    // 21. Chooses the workbook and checks its structure: true when it is
    // clean; otherwise FileErrorLevel and Mess tell what was found.
    virtual bool Import(const QString &FormType, TDocCategory DocCategory, const QStringList &FieldsNameAndType,
                        const QString &FileName, qint64 CurrentZTDocID) = 0;
    // 22.-23.
    virtual bool SaveDocs() = 0;
    virtual bool SaveReports(const QString &FileName) = 0;
    // 24. A workbook with the header an import of this form expects; never
    // throws and changes nothing of the import in hand.
    virtual bool SaveSampleFile(const QString &FormType, const QStringList &FieldsNameAndType,
                                const QString &FileName) = 0;
    // 25.-30.
    virtual void SetOnFinishNextImportStage(TOnFinishProgress Value) = 0;
    virtual void SetOnFinishSaveReport(TOnFinishProgress Value) = 0;
    virtual void SetOnProgressNextImportStage(TOnProgress Value) = 0;
    virtual void SetOnProgressSaveReport(TOnProgress Value) = 0;
    virtual void SetOnStartNextImportStage(TOnStartProgress Value) = 0;
    virtual void SetOnStartSaveReport(TOnStartProgress Value) = 0;

    // Asks a running stage (from one of its progress handlers) to end after
    // the row in hand: the read keeps no rows, rows of the save not tried yet
    // are marked not saved. Has no effect when no stage runs.
    virtual void Stop() = 0;

    // The captions of the form's fields, by the names of the field list:
    // a row's message names a field by its caption too. A field without one
    // is named by its column alone. Kept for the imports that follow.
    virtual void SetFieldCaptions(const QHash<QString, QString> &Value) = 0;
};

} // namespace harkel
