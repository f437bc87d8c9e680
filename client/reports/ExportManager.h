#pragma once

// The export manager: exports the report shown in a preview to PDF, XLSX,
// DOCX or JPEG, whole or in parts that the report's script names, sends it
// as a PDF attachment by e-mail (to one recipient text, or part by part to a
// list of addresses), and writes the plain-export dataset as a workbook.
// It runs on the main thread and lets pending messages run while it works,
// so that the user can cancel through the report's terminated flag. While
// an export runs it says so (Exporting, exportingChanged): the preview, the
// plug-in host and the main window then leave alone what it reads.

#include "dataset/ClientDataSet.h"
#include "report/Report.h"
#include "report/ReportExport.h"
#include "report/ReportPreview.h"
#include "zandol/MailSender.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace harkel {

// The texts of the export manager, as the program shows them.
namespace ExportText {
inline const QString CountMismatch = QStringLiteral(
    "عدم هماهنگی در تعداد پارامترها%sتعداد بر اساس صفحات شروع: %d%sتعدا بر اساس نام فایل: %d%sتعدا بر اساس "
    "مسیرها: %d%sنحوه ساخت پارامترها را در گزارش بررسی کنید.");
inline const QString EmailCountMismatch =
    QStringLiteral("عدم هماهنگی در تعداد پارامترها%sتعداد بر اساس صفحات شروع: %d%sتعدا بر اساس پست الکترونیکی: "
                   "%d%sنحوه ساخت پارامترها را در گزارش بررسی کنید.");
inline const QString BadFirstPage = QStringLiteral(
    "خطای \"اولین شماره صفحه\" فایل %dام%s یا عددی نیست و یا از شماره صفحات قبلی خود بزرگتر نیست%sاستخراج انجام نشد!!");
inline const QString BadPath = QStringLiteral("خطای \"مسیر\" فایل %dام%sاستخراج انجام نشد!!");
inline const QString BadFileName = QStringLiteral("خطای \"نام فایل\" فایل %dام%sاستخراج انجام نشد!!");
inline const QString MainPathFailed = QStringLiteral("خطا در ایجاد مسیر اصلی، استخراج انجام نشد!!");
inline const QString PartPathFailed = QStringLiteral("خطا در ایجاد مسیر شماره %d%s%s%s استخراج نیمه کاره رها شد!!!!");
inline const QString PartExportFailed = QStringLiteral("خطا در استخراج فایل %dام%s%s%s%s");
inline const QString PartExportAbandoned = QStringLiteral("استخراج نیمه کاره رها شد!!");
inline const QString Cancelled = QStringLiteral("عملیات به درخواست شما نیمه کاره رها شد!!");
inline const QString BadAddress = QStringLiteral("بدون توقف جریان ارسال Email گزارش خرابی");
inline const QString PartSendFailed = QStringLiteral("گزارش خطا در ارسال نامه بدون توقف جریان ارسال");
inline const QString PartAttachFailed = QStringLiteral("گزارش خطا در استخراج فایل بدون توقف جریان ارسال");
inline const QString Sending = QStringLiteral("در حال ارسال نامه الکترونیکی، لطفاً صبر کنید ...");
inline const QString Sent = QStringLiteral("نامه با موفقیت ارسال شد");
inline const QString SendFailed = QStringLiteral("خطا در ارسال پست الکترونیکی!!");
inline const QString NotSent = QStringLiteral("نامه ارسال نشد.");
inline const QString PlainExporting = QStringLiteral("در حال استخراج اطلاعات خام، لطفاً صبر کنید ...");
inline const QString BadAttachName = QStringLiteral("اشکال در نام فایل ضمیمه!!");
} // namespace ExportText

// Fills the "%d" and "%s" places of a text in order, as the messages give
// them.
QString FormatMessage(const QString &format, const QStringList &values);

using TOnExportProgressStart = std::function<void(QObject *Sender, int Min, int Max)>;
using TOnExportProgress = std::function<void(QObject *Sender, int Position)>;
using TOnExportProgressStop = std::function<void(QObject *Sender, int Min, int Max)>;

class TExportManager : public QObject {
    Q_OBJECT
public:
    explicit TExportManager(QObject *parent = nullptr);
    ~TExportManager() override;

    // The file or address being exported; cleared when a parted export or a
    // parted e-mail ends.
    QString CurrentExportLabel() const { return FCurrentExportLabel; }
    // Not owned.
    dataset::ClientDataSet *Dataset4PlainExport() const { return FDataset4PlainExport; }
    void SetDataset4PlainExport(dataset::ClientDataSet *Value);
    ReportPreview *Preview() const { return FPreview; }
    void SetPreview(ReportPreview *Value) { FPreview = Value; }

    TOnExportProgressStart OnExportProgressStart;
    TOnExportProgress OnExportProgress;
    TOnExportProgressStop OnExportProgressStop;

    // True from the start of an export, a send or a plain export until it
    // has ended, its temporary files removed. Meanwhile the report and the
    // plain-export dataset it reads may be neither built again, replaced
    // nor freed.
    bool Exporting() const { return FExporting > 0; }
    // Stops the running export at its next check, as the report's cancel
    // does; the plain export too, after the record in hand, with no file
    // written. Nothing when none runs.
    void Cancel();

    // The whole report to one file. The exception of a failed export passes
    // on after the progress-stop event.
    void ExportToPDF(const QString &FileName, bool EmbeddedFont);
    void ExportToXLSX(const QString &FileName);
    void ExportToDOCX(const QString &FileName);
    void ExportToJPG(const QString &FileName);
    // The report in parts: comma lists of first pages, file names and
    // sub-folders, under the main folder.
    void ExportToPDF(const QString &PagesNo, const QString &FilesName, const QString &FilesPath,
                     const QString &MainPath, bool EmbeddedFont);
    void ExportToXLSX(const QString &PagesNo, const QString &FilesName, const QString &FilesPath,
                      const QString &MainPath);
    void ExportToDOCX(const QString &PagesNo, const QString &FilesName, const QString &FilesPath,
                      const QString &MainPath);
    void ExportToJPG(const QString &PagesNo, const QString &FilesName, const QString &FilesPath,
                     const QString &MainPath);
    // The report part by part, each part to its address.
    void ExportToEmail(const QString &Emails, const QString &PagesNo, const QString &AttachName, const QString &Subject,
                       const QString &Body, bool AddSignature);
    // The whole report to one recipient text; true when the mail was sent.
    bool ExportToEmail(const QString &Email, const QString &AttachName, const QString &Subject, const QString &Body,
                       bool AddSignature);
    // The plain-export dataset as a workbook: every field, or the fields
    // named (in that order). Nothing without a dataset.
    void ExportToPlain(const QString &FileName, const QStringList *Fields);

    void InitEMailServer(const QString &Host, int Port, const QString &UserName, const QString &Password,
                         const QString &FromAddr, const QString &FromName, TEncryptionOfConnection Encryption,
                         const QString &Signature, int Timeout, const QString &CharSet);
    void GetEmailServerParam(QString &Host, int &Port, QString &UserName, QString &Password, QString &FromAddr,
                             QString &FromName, TEncryptionOfConnection &Encryption, QString &Signature, int &Timeout,
                             QString &CharSet) const;

    // The owned filters and mail sender (their settings persist between
    // operations).
    PdfExportFilter &PdfExport() { return FfrxPDFExport; }
    XlsxExportFilter &XlsxExport() { return FfrxXLSXExport; }
    DocxExportFilter &DocxExport() { return FfrxDOCXExport; }
    JpegExportFilter &JpegExport() { return FfrxJPGExport; }
    TMailSender &MailSender() { return FMailSender; }

    // The folder where the last e-mail attachment was written (gone once
    // the e-mail is over).
    QString LastAttachmentFolder() const { return FLastAttachmentFolder; }

signals:
    // An export started (true) or ended (false); nested operations (the
    // e-mail's attachment) do not count again.
    void exportingChanged(bool Exporting);

private:
    class Running;
    Report *CurrentReport() const;
    int PageCount() const;
    void ProgressStart(int Min, int Max);
    void ProgressStop(int Min, int Max);
    bool Terminated() const;
    // The whole report through the filter to the file, between the progress
    // events, with the label shown meanwhile.
    void ExportWhole(ReportExportFilter &Filter, const QString &FileName, const QString &Label);
    void ExportParts(ReportExportFilter &Filter, const QString &PagesNo, const QString &FilesName,
                     const QString &FilesPath, const QString &MainPath);
    void Error(const QString &Message);
    void ApplyPdfOptions(const QString &Subject, const QString &FileName);

    QString FCurrentExportLabel;
    QPointer<dataset::ClientDataSet> FDataset4PlainExport;
    QPointer<ReportPreview> FPreview;
    PdfExportFilter FfrxPDFExport;
    DocxExportFilter FfrxDOCXExport;
    XlsxExportFilter FfrxXLSXExport;
    JpegExportFilter FfrxJPGExport;
    TMailSender FMailSender;
    QString FLastAttachmentFolder;
    int FExporting = 0;
    bool FCancelled = false;
};

} // namespace harkel
