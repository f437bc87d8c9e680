#pragma once

// The compose dialog of a single e-mail of a report: sender (shown only),
// recipients separated by ";", subject, body, signature and the attachment's
// name. Its send button closes it only when the recipients and the
// attachment name are sound and the user accepts an empty subject or body.
// The recipient and attachment-name boxes remember their last ten entries.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace harkel {

namespace RepSendMailText {
inline const QString Caption = QStringLiteral("ارسال پست الکترونیکی");
inline const QString From = QStringLiteral("از:");
inline const QString Subject = QStringLiteral("موضوع:");
inline const QString To = QStringLiteral("به:");
inline const QString ToNote = QStringLiteral("برای ارسال به چند نفر از ; استفاده کنید.");
inline const QString BodyTab = QStringLiteral("متن");
inline const QString SignatureTab = QStringLiteral("امضاء");
inline const QString AddSignature = QStringLiteral("درج امضاء");
inline const QString AttachBefore = QStringLiteral("گزارش با نام");
inline const QString AttachAfter = QStringLiteral("ضمیمه شود");
inline const QString Send = QStringLiteral("ارسال");
inline const QString Cancel = QStringLiteral("انصراف");
inline const QString NoRecipient = QStringLiteral("(نشانی گیرنده خالی است!)");
inline const QString BadRecipient = QStringLiteral("اشکال در نشانی گیرنده!!");
inline const QString BadAttachName = QStringLiteral("اشکال در نام فایل ضمیمه!!");
inline const QString NoSubject = QStringLiteral("عنوان نامه خالی است. آیا نامه را ارسال می کنید؟");
inline const QString NoBody = QStringLiteral("متن نامه خالی است. آیا نامه را ارسال می کنید؟");
inline const QString DefaultAttachName = QStringLiteral("Attach");
// Where the history lists live in the program's settings.
inline const QString HistoryGroup = QStringLiteral("ExportToEmail");
inline const QString ToHistory = QStringLiteral("ToEmail");
inline const QString AttachHistory = QStringLiteral("AttachName");
} // namespace RepSendMailText

class TfrmRepSendMail : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRepSendMail(QWidget *AOwner = nullptr);

    QString FromEmail() const;
    void SetFromEmail(const QString &Value);
    QString Subject() const;
    void SetSubject(const QString &Value);
    QString ToEmail() const;
    void SetToEmail(const QString &Value);
    QString Body() const;
    void SetBody(const QString &Value);
    void SetSignature(const QString &Value);
    bool AddSignature() const;
    void SetAddSignature(bool Value);
    QString AttachName() const;
    void SetAttachName(const QString &Value);

    // True when every recipient is an address; otherwise BadText is the
    // first bad one as typed, or the empty-recipient text.
    bool CheckRecipients(QString &BadText) const;
    // The send button: closes with OK when the checks pass.
    void btnOKClick();

    QLineEdit *edFrom;
    QLineEdit *edSubject;
    QComboBox *cbTo;
    QPlainTextEdit *mmBody;
    QPlainTextEdit *mmSignature;
    QCheckBox *chbSignature;
    QComboBox *cbAttachName;
    QPushButton *btnOK;
    QPushButton *btnCancel;

private:
    void LoadHistory();
    void SaveHistory();
};

} // namespace harkel
