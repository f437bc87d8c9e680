#pragma once

// The table export wizard of the tools tab: the server tables the user
// checks go to one workbook each in a chosen folder, through the export
// data module. A failing table stops the export; workbooks written before
// it stay.

#include "documents/ExportWizardFrame.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QToolButton;

namespace harkel {

class TdmExport;
class TdmMain;

namespace ExportWizardText {
inline const QString TablesCaption = QStringLiteral("استخراج جداول بانک اطلاعاتی");
inline const QString TablesWelcomeTitle = QStringLiteral("استخراج جداول بانک اطلاعاتی در فایل Excel");
inline const QString TablesWelcome = QStringLiteral(
    "این راهنما جدول هایی از بانک اطلاعاتی سرور را که انتخاب می کنید، هر کدام در یک فایل Excel جداگانه در "
    "پوشه ای که مشخص می کنید ذخیره می کند. فایلی با همان نام در آن پوشه جایگزین می شود.\n\n"
    "برای ادامه دکمه \"بعدی\" را بزنید.");
inline const QString TablesTitle = QStringLiteral("انتخاب جدول");
inline const QString TablesTargetTitle = QStringLiteral("ذخیره سازی جداول");
inline const QString TargetDir = QStringLiteral("پوشه خروجی:");
inline const QString BrowseDir = QStringLiteral("انتخاب پوشه خروجی");
inline const QString TableName = QStringLiteral("جدول:");
inline const QString Total = QStringLiteral("کل عملیات:");
inline const QString TablesFinish = QStringLiteral("پایان عملیات استخراج جداول بانک اطلاعاتی.");
inline const QString TablesExported = QStringLiteral("جداول مورد نظر با موفقیت استخراج شد.");
inline const QString NoTable = QStringLiteral("هیچ جدولی انتخاب نشده است. حداقل باید یک مورد انتخاب شده باشد.");
inline const QString NoDirExport =
    QStringLiteral("عملیات استخراج انجام نشده است. برای انجام استخراج پوشه خروجی را مشخص کنید.");
} // namespace ExportWizardText

class TExportWizardDbTablesF : public TExportWizardFrame {
    Q_OBJECT
public:
    // Exports through Module and lists tables through Dm, or through the
    // program's dmExport and dmMain at the time of each use.
    // The first one made is the program's ExportWizardDbTablesF.
    explicit TExportWizardDbTablesF(QWidget *Parent = nullptr, TdmExport *Module = nullptr, TdmMain *Dm = nullptr);
    ~TExportWizardDbTablesF() override;

    bool ExportDone() const { return FExportDone; }
    // As on show: no folder, not done, no tables, meters empty.
    void ResetWizard();
    void edtTargetDirNameButtonClick();
    // Exports the checked tables into the folder.
    void edtTargetDirNameDialogClose(const QString &DirName);

    void StartTableExport(qint32 Max);
    void TableExportProgress(qint32 Position);
    void EndTableExport();

    QListWidget *chlbTables;
    QLineEdit *edtTargetDirName;
    QToolButton *btnTargetDirName;
    QLabel *lblTableName;
    QProgressBar *pbATableExport;
    QProgressBar *pbTotalExport;

protected:
    void showEvent(QShowEvent *Event) override;
    bool CanLeavePage(int Index) override;
    void PageEnteredByNext(int Index) override;
    void StopExport() override;
    void SetBrowseEnabled(bool Enabled) override;

private:
    void BuildPages();
    void FillTables();
    TdmExport &Module() const;
    TdmMain &Dm() const;

    TdmExport *FModule;
    TdmMain *FDm;
    bool FExportDone = false;
};

// Makes the program's export module and both export wizards, once, owned
// by Owner (the main window).
void CreateExportForms(QWidget *Owner);
extern TExportWizardDbTablesF *ExportWizardDbTablesF;

} // namespace harkel
