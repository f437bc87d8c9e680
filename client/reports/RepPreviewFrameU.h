#pragma once

// The reports page of the main window: the preview of the report a plug-in
// hands over, with a bottom tool bar for navigation, zoom, find, full
// screen, print, the exports (whole or in the parts the report's script
// names), the plain-data export, e-mail and drill-down, and the export
// progress. The frame owns the export manager and the find dialog.

#include "report/Report.h"
#include "report/ReportPreview.h"
#include "reports/ExportManager.h"
#include "reports/RepSearchU.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWheelEvent;

namespace harkel {

class TfrmRepSendMail;

namespace RepPreviewText {
inline const QString TotalPagesPrefix = QStringLiteral("از ");
inline const QString FullScreenHint = QStringLiteral("برای برگشتن به حالت عادی دوبار کلیک کنید.");
inline const QString MissingPartsFileName =
    QStringLiteral("متغیر PartsFileName داخل گزارش تنظیم نشده است، طراحی گزارش را تصحیح کنید.");
inline const QString MissingPartsEmail =
    QStringLiteral("متغیر PartsEmail داخل گزارش تنظیم نشده است، طراحی گزارش را تصحیح کنید.");
inline const QString MainFolderCaption = QStringLiteral("مسیر اصلی ذخیره سازی فایل ها ...");
inline const QString ConfirmPartsEmail =
    QStringLiteral("این گزارش به صورت خودکار برای مجموعه گیرندگان ارسال می شود. آیا ادامه می دهید؟");
inline const QString AllFiles = QStringLiteral("همه (*)");
inline const QString Cancel = QStringLiteral("لغو");
inline const QString CancelHint = QStringLiteral("توقف صدور گزارش");
} // namespace RepPreviewText

class TRepPreViewFrame : public QWidget {
    Q_OBJECT
public:
    explicit TRepPreViewFrame(QWidget *AOwner = nullptr);
    ~TRepPreViewFrame() override;

    // The report shown (not owned); null detaches it: no page is counted,
    // and the buttons that act on a report stay off until one is built.
    Report *GetReport() const { return FReport; }
    void SetReport(Report *Value);
    dataset::ClientDataSet *Dataset4PlainExport() const { return FDataset4PlainExport; }
    void SetDataset4PlainExport(dataset::ClientDataSet *Value);

    void SetItemPermission(const QString &ItemName, bool Permission);
    bool GetItemPermission(const QString &ItemName) const;
    // Enables the buttons by permission when the preview holds pages.
    void EnableButtons();
    void InitEMailServer(const QString &Host, int Port, const QString &UserName, const QString &Password,
                         const QString &FromAddr, const QString &FromName, TEncryptionOfConnection Encryption,
                         const QString &Signature, int Timeout, const QString &CharSet);
    // Applies the zoom entry selected again.
    void RefreshZoom();
    // Lets go of the report.
    void Close();
    // The report tab is left: the find dialog goes.
    void Deactive();
    void Hide();
    void setVisible(bool visible) override;
    ZoomMode GetZoomMode() const;
    void SetZoomMode(ZoomMode Value);
    int PageNo() const;
    ReportPreview *Preview() const { return frxPreview; }
    TExportManager *ExportManager() const { return FExportManager; }
    TfrmRepSearch *SearchDialog() const { return frmRepSearch; }

    // A wheel turned over the window while this page is in front.
    void MouseWheel(QWheelEvent *Event);

    // Runs a modal window (the full-screen window, the compose dialog);
    // tests replace it.
    std::function<int(QDialog &Form)> ExecModal;

    // Tool bar actions, as the buttons run them.
    void sbtPrintClick();
    void sbtSearchClick();
    void sbtPDFClick();
    void sbtXLSXClick();
    void sbtDOCXClick();
    void sbtPlainXLSClick();
    void sbtMailClick();
    void sbtZoomInClick();
    void sbtZoomOutClick();
    void sbtFullScreenClick();
    void sbtECDrillDownClick();
    void btnRepCancelClick();
    void ApplyZoomIndex(int Index);
    // The page edit left or Enter pressed in it.
    void edPageNoExit();
    void SearchClick(QObject *Sender, const QString &SearchText, bool FromStart, bool IsNewSearch);
    bool FullScreenShown() const { return FFullScreenForm != nullptr; }

    // The controls, named as the tests find them.
    QToolButton *sbtPrint, *sbtSearch, *sbtPDF, *sbtXLSX, *sbtDOCX, *sbtPlainXLS, *sbtMail;
    QToolButton *sbtZoomIn, *sbtZoomOut, *sbtFullScreen, *sbtFirst, *sbtPrior, *sbtNext, *sbtLast;
    QToolButton *sbtECDrillDown;
    QComboBox *cbZoom;
    QLineEdit *edPageNo;
    QLabel *lblTotalPages;
    QPushButton *btnRepCancel;
    QProgressBar *ProgressBar;
    QLabel *lblExportLabel;

private:
    enum class Format { Pdf, Xlsx, Docx };
    void SetButtonsEnabled(bool On);
    // An export of the report started or ended.
    void ExportingChanged(bool On);
    void OnRepProgressStart();
    void OnRepProgress(ProgressKind Kind, int Progress);
    void OnRepProgressStop();
    void OnRepEndDoc();
    // The page counter: "از" and the count, nothing without pages.
    void ShowTotalPages(int Count);
    void ExportClick(Format What);
    bool HasPartsFirstPage();
    bool HasPartsFirstPageEmail();
    void ExportProgressStart(int Min, int Max);
    void ExportProgress(int Position);
    void ExportProgressStop();
    void PageChanged(int Page);

    QPointer<Report> FReport;
    QPointer<dataset::ClientDataSet> FDataset4PlainExport;
    TExportManager *FExportManager;
    TfrmRepSearch *frmRepSearch;
    QDialog *FFullScreenForm = nullptr;
    QStringList FPermissions;
    QList<QMetaObject::Connection> FReportConnections;
    bool FFound = false;
    ReportPreview *frxPreview;
    QVBoxLayout *FLayout;
};

} // namespace harkel
