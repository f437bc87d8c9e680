#pragma once

// The import of documents of one form type from a workbook, in five stages:
// the structure check of the chosen file, the read of every row into memory
// with its checks, the save of the valid rows on the server, the result
// workbook that tells each row's fate, the end. It also writes the sample
// workbook whose header an import expects.
//
// Workbook layouts:
// - Import: the sheet "DOC" + form type (else the first sheet); row 1 holds
//   the field names (compared without regard to case), one column each;
//   every field of the form needs its column; an optional "_SerialID"
//   column names a stored document to overwrite (empty or 0: a new one).
//   Each further row is one document; dates are Jalali texts or date cells.
// - Result: sheet "Doc" + form type; "نتیجه" (the stored SerialID, -1 not
//   saved, -2 an input error), "پیغام" (the row's messages), then the fields.
// - Sample: sheet "Doc" + form type; the fields, then "_SerialID".
//
// An in-memory row holds "_IMPORT_SERIALID", "_MESS" and one value per
// field keyed by its upper-cased name; the save sends each field under the
// form's own spelling.

#include "core/dmMain.h"
#include "documents/FileImporters.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

namespace harkel {

class TdmImport : public QObject, public IFileImporter {
    Q_OBJECT
public:
    // The data module is not owned and must outlive the importer.
    explicit TdmImport(TdmMain &Module, QObject *parent = nullptr);
    ~TdmImport() override;

    void CheckDocs() override {}
    TCheckResultCount CheckDocsResultCount() const override { return FCheckDocsResultCount; }
    TDocCategory DocCategory() const override { return FDocCategory; }
    const QStringList &FieldsNameAndType() const override { return FFieldsNameAndType; }
    qint32 FileErrorLevel() const override { return FFileErrorLevel; }
    QString FileName() const override { return FFileName; }
    QString FormType() const override { return FFormType; }
    TImportStage ImportStage() const override { return FImportStage; }
    QString Mess() const override { return FMess; }
    TOnFinishProgress OnFinishNextImportStage() const override { return FOnFinishNextImportStage; }
    TOnFinishProgress OnFinishSaveReport() const override { return FOnFinishSaveReport; }
    TOnProgress OnProgressNextImportStage() const override { return FOnProgressNextImportStage; }
    TOnProgress OnProgressSaveReport() const override { return FOnProgressSaveReport; }
    TOnStartProgress OnStartNextImportStage() const override { return FOnStartNextImportStage; }
    TOnStartProgress OnStartSaveReport() const override { return FOnStartSaveReport; }
    TSaveResultCount SaveResultCount() const override { return FSaveResultCount; }
    qint32 TotalFileRec() const override { return FTotalFileRec; }
    bool GoNextStage() override;
    bool GoPreStage() override;
    void GoToFirstStage() override;
    bool Import(const QString &FormType, TDocCategory DocCategory, const QStringList &FieldsNameAndType,
                const QString &FileName, qint64 CurrentZTDocID) override;
    bool SaveDocs() override;
    bool SaveReports(const QString &FileName) override;
    bool SaveSampleFile(const QString &FormType, const QStringList &FieldsNameAndType,
                        const QString &FileName) override;
    void SetOnFinishNextImportStage(TOnFinishProgress Value) override { FOnFinishNextImportStage = std::move(Value); }
    void SetOnFinishSaveReport(TOnFinishProgress Value) override { FOnFinishSaveReport = std::move(Value); }
    void SetOnProgressNextImportStage(TOnProgress Value) override { FOnProgressNextImportStage = std::move(Value); }
    void SetOnProgressSaveReport(TOnProgress Value) override { FOnProgressSaveReport = std::move(Value); }
    void SetOnStartNextImportStage(TOnStartProgress Value) override { FOnStartNextImportStage = std::move(Value); }
    void SetOnStartSaveReport(TOnStartProgress Value) override { FOnStartSaveReport = std::move(Value); }
    void Stop() override { FStopRequested = FBusy; }
    void SetFieldCaptions(const QHash<QString, QString> &Value) override { FFieldCaptions = Value; }

    // The rows read into memory, in file order (for the tests and the
    // result workbook).
    const QList<TDocFields> &ImportedDocs() const { return FImportedDocs; }

private:
    // One header column: the upper-cased header text and its 1-based column.
    using MapLine = QPair<QString, int>;

    void ResetStageData(TImportStage Stage);
    bool CanGoNextStage();
    qint32 CheckFileStructure();
    bool ReadToMemory();
    bool SaveAll();
    void RaiseStart(const TOnStartProgress &Event, qint32 Max);
    void RaiseProgress(const TOnProgress &Event, qint32 Position);
    void RaiseFinish(const TOnFinishProgress &Event);

    TdmMain &FModule;

    TCheckResultCount FCheckDocsResultCount;
    TDocCategory FDocCategory = TDocCategory::dcTemp;
    QStringList FFieldsNameAndType;
    QHash<QString, QString> FFieldCaptions;
    qint32 FFileErrorLevel = 2;
    QString FFileName;
    QString FFormType;
    TImportStage FImportStage = TImportStage::isImSourceFile;
    QString FMess;
    qint64 CurrentZTDoclID = -1;
    TOnFinishProgress FOnFinishNextImportStage;
    TOnFinishProgress FOnFinishSaveReport;
    TOnProgress FOnProgressNextImportStage;
    TOnProgress FOnProgressSaveReport;
    TOnStartProgress FOnStartNextImportStage;
    TOnStartProgress FOnStartSaveReport;
    TSaveResultCount FSaveResultCount;
    qint32 FTotalFileRec = 0;
    QList<TDocFields> FImportedDocs;
    // The sheet row of each in-memory row.
    QList<qint64> FRowNumbers;
    QList<MapLine> Map;
    // The sheet the check used.
    int FSheetIndex = -1;
    QString RepFileName;
    TErrorLevel ConsistencyErrorLevel = TErrorLevel::elNone;
    QString ConsistencyErrorMess;

    // Whether the last read into memory succeeded, and the last result
    // workbook was written.
    bool FReadOk = false;
    bool FReportOk = false;
    // A stage runs; a stop was asked for.
    bool FBusy = false;
    bool FStopRequested = false;
};

} // namespace harkel
