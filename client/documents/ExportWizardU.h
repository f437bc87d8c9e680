#pragma once

// The document export wizard: the documents of the page's type and section
// that pass the filter go to a workbook the user names. The document page
// hands it the data source, type, section and field list before showing it;
// the wizard hooks the data source's export events while it holds it.

#include "documents/ExportWizardFrame.h"
#include "documents/ExportWizardIntf.h"
#include "records/DocContent.h"

#include <QStringList>

class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;

namespace harkel {

class TAFAdvEdit;
class TAFCheckBox;
class TAFIntlDatePicker;
class TAutoForm;
class TDataSource;

namespace ExportWizardText {
inline const QString DocCaption = QStringLiteral("استخراج اسناد");
inline const QString DocWelcomeTitle = QStringLiteral("استخراج اسناد در فایل Excel");
inline const QString DocWelcome =
    QStringLiteral("این راهنما اسنادی را که در فیلتر مشخص می کنید در یک فایل Excel ذخیره می کند. هر سند در یک سطر فایل "
                   "قرار می گیرد و هر فیلد فرم در یک ستون.\n\nبرای ادامه دکمه \"بعدی\" را بزنید.");
inline const QString FilterTitle = QStringLiteral("فیلتر اسناد");
inline const QString TempSection = QStringLiteral("استخراج اسناد از قسمت \"تایید نشده\"");
inline const QString ArchiveSection = QStringLiteral("استخراج اسناد از قسمت \"بایگانی\"");
inline const QString SaveDate = QStringLiteral("تاریخ ثبت");
inline const QString SerialID = QStringLiteral("شماره ثبت ماشینی");
inline const QString DocDate = QStringLiteral("تاریخ سند");
inline const QString DocNo = QStringLiteral("شماره سند");
inline const QString From = QStringLiteral("از:");
inline const QString To = QStringLiteral("تا:");
inline const QString ExportRevoked = QStringLiteral("اسناد باطله استخراج شوند");
inline const QString DocTargetTitle = QStringLiteral("ذخیره سازی اسناد");
inline const QString TargetFile = QStringLiteral("نام و مسیر فایل:");
inline const QString Browse = QStringLiteral("...");
inline const QString DocFinish = QStringLiteral("پایان عملیات استخراج اسناد.");
inline const QString DocsExported = QStringLiteral("اسناد مورد نظر با موفقیت استخراج شد.");
inline const QString NoFileExport =
    QStringLiteral("عملیات استخراج انجام نشده است. برای انجام استخراج نام و مسیر فایل را مشخص کنید.");
} // namespace ExportWizardText

class TExportWizardF : public TExportWizardFrame, public IExportWizard {
    Q_OBJECT
public:
    // The first one made is the program's ExportWizardF.
    explicit TExportWizardF(QWidget *Parent = nullptr);
    ~TExportWizardF() override;

    TDataSource *DataSource() const { return FDataSource; }
    // Hooks the data source's export events to this wizard; null unhooks
    // those of the data source held before.
    void SetDataSource(TDataSource *Value) override;
    const QString &FormType() const { return FFormType; }
    void SetFormType(const QString &Value) override { FFormType = Value; }
    TDocCategory DocCategory() const { return FDocCategory; }
    void SetDocCategory(TDocCategory Value) override { FDocCategory = Value; }
    QStringList &FieldsNameAndType() { return FFieldsNameAndType; }
    void SetFieldsNameAndType(const QStringList &Value) override { FFieldsNameAndType = Value; }
    int ShowModal() override { return TExportWizardFrame::ShowModal(); }

    bool ExportDone() const { return FExportDone; }
    // The page as it is on show: the section's caption, the filter cleared
    // (the revoked box checked), no file, not done, the meter empty.
    void ResetFilter();
    // The save dialog's button.
    void edtTargetFileButtonClick();
    // Exports to the chosen file.
    void edtTargetFileDialogExit(const QString &FileName);

    void StartExport(qint32 Max);
    void ProgressExport(qint32 Position);
    void EndExport();

    QLabel *lblSection;
    TAFIntlDatePicker *SaveDateFrom;
    TAFIntlDatePicker *SaveDateTo;
    TAFAdvEdit *SerialIDFrom;
    TAFAdvEdit *SerialIDTo;
    TAFIntlDatePicker *DocDateFrom;
    TAFIntlDatePicker *DocDateTo;
    TAFAdvEdit *DocNoFrom;
    TAFAdvEdit *DocNoTo;
    TAFCheckBox *ExportRevoked;
    QLineEdit *edtTargetFile;
    QToolButton *btnTargetFile;
    QProgressBar *pbExport;

protected:
    void showEvent(QShowEvent *Event) override;
    bool CanLeavePage(int Index) override;
    void StopExport() override;
    void SetBrowseEnabled(bool Enabled) override;

private:
    void BuildPages();

    TAutoForm *FBinder;
    TDataSource *FDataSource = nullptr;
    QString FFormType;
    TDocCategory FDocCategory = TDocCategory::dcTemp;
    QStringList FFieldsNameAndType;
    bool FExportDone = false;
};

extern TExportWizardF *ExportWizardF;

} // namespace harkel
