#pragma once

// The dialog that leads the user through a document import in five pages,
// one per stage of the importer of its data source: choose and check the
// file, read the rows, save them, write the result workbook, finish. It
// holds no import logic: each step is a call on the importer, and the
// importer's six progress events, bound by the document page, move its
// pages, counts and meters.

#include "documents/FileImporters.h"
#include "documents/ImportWizardIntf.h"
#include "records/DocContent.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QFrame;

namespace harkel {

class TDataSource;

class TImportWizardF : public QDialog, public IImportWizard {
    Q_OBJECT
public:
    explicit TImportWizardF(QWidget *parent = nullptr);
    ~TImportWizardF() override;

    // Plain stores, set before the wizard is shown.
    TDataSource *DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource *Value) override { FDataSource = Value; }
    QString FormType() const { return FFormType; }
    void SetFormType(const QString &Value) override { FFormType = Value; }
    TDocCategory DocCategory() const { return FDocCategory; }
    void SetDocCategory(TDocCategory Value) override { FDocCategory = Value; }
    const QStringList &FieldsNameAndType() const { return FFieldsNameAndType; }
    void SetFieldsNameAndType(const QStringList &Value) override { FFieldsNameAndType = Value; }
    void SetFieldCaptions(const QHash<QString, QString> &Value) override { FFieldCaptions = Value; }
    qint64 CurrentZTDocID() const { return FCurrentZTDocID; }
    void SetCurrentZTDocID(qint64 Value) override { FCurrentZTDocID = Value; }
    // Shows the wizard modally; its dialog result.
    int ShowModal() override { return exec(); }

    // The importer's progress events, each with the importer as Sender.
    void StartNextImportStage(QObject *Sender, qint32 Max) override;
    void ProgressNextImportStage(QObject *Sender, qint32 Position) override;
    void FinishNextImportStage(QObject *Sender) override;
    void StartSaveReport(QObject *Sender, qint32 Max) override;
    void ProgressSaveReport(QObject *Sender, qint32 Position) override;
    void FinishSaveReport(QObject *Sender) override;

    // Binds the six handlers above to the importer.
    void BindImporter(IFileImporter &Importer);

    // Escape and the title bar's close button take Cancel's path.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    IFileImporter *GetImporter() const;
    void ShowStagePage();
    void UpdateButtons();
    void ResetPages(int Stage);
    void SetButtonsEnabled(bool Enabled);
    // Runs an importer call; a failed call is shown and the buttons follow
    // the importer's stage again.
    template <typename Body>
    void RunStep(Body &&body);
    void RequestClose();

    void btnNextClick();
    void btnPreClick();
    void btnSampleFileClick();
    void ChooseSourceFile();
    void ChooseReportFile();

    TDataSource *FDataSource = nullptr;
    QString FFormType;
    TDocCategory FDocCategory = TDocCategory::dcTemp;
    QStringList FFieldsNameAndType;
    QHash<QString, QString> FFieldCaptions;
    qint64 FCurrentZTDocID = -1;

    // A stage call is running; the user asked to close meanwhile.
    bool FRunning = false;
    bool FCloseRequested = false;

public:
    // The controls, by their component names.
    QLabel *imgStrip;
    QStackedWidget *pcWizard;
    QWidget *ts1SetSourceFile;
    QWidget *ts2ImportToMemory;
    QWidget *ts3Save;
    QWidget *ts4SaveReport;
    QWidget *ts5Finish;
    QLineEdit *edtSourceFile;
    QPushButton *btnSourceFile;
    QFrame *pnlCheckStruct;
    QLabel *imgErrorIcon;
    QLabel *lblFileErrorLevel;
    QPlainTextEdit *mmoFileErrors;
    QLabel *lblExistedDocCount;
    QLabel *lblNewDocCount;
    QLabel *lblErrorDocCount;
    QLabel *lblTotalDocCount;
    QLabel *pnlDocCategory;
    QProgressBar *pbImportToMemory;
    QLabel *lblSavedDocCount;
    QLabel *lblNotSavedCount;
    QLabel *lblTotalSavableCount;
    QProgressBar *pbSave;
    QLineEdit *edtReportFile;
    QPushButton *btnReportFile;
    QProgressBar *pbSaveReport;
    QPushButton *btnNext;
    QPushButton *btnPre;
    QPushButton *btnCancel;
    QPushButton *btnSampleFile;
};

// The program's one import wizard, made by the start page; none before.
extern TImportWizardF *ImportWizardF;
void CreateImportWizardForm(QWidget *Owner);

} // namespace harkel
