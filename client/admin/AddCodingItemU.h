#pragma once

// The add-code dialog: adds codes one after another under one parent code
// until the user cancels, and reports each code the server added through
// OnAddCodingItem. One instance lives for the whole run (frmAddCodingItem).

#include <QDialog>
#include <QMetaObject>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace harkel {

class ICodeEditGateway;

namespace AddCodingItemText {
inline const QString Caption = QStringLiteral("افزودن کد جدید به مجموعه کدهای %1");
inline const QString Auto = QStringLiteral("تعیین کد به صورت خودکار");
inline const QString AutoUnder = QStringLiteral("تعیین کد به صورت خودکار، زیر ");
inline const QString UnderCode = QStringLiteral("کد ");
inline const QString UnderRoot = QStringLiteral("ریشه");
inline const QString Manual = QStringLiteral("درج کد مورد نظر");
inline const QString NumCaption = QStringLiteral("کد:");
inline const QString TitleCaption = QStringLiteral("عنوان:");
inline const QString ClearAfter = QStringLiteral("پاک کردن فرم پس از ایجاد موفق کد");
inline const QString OK = QStringLiteral("ایجاد");
inline const QString Cancel = QStringLiteral("انصراف");
inline const QString NotAdded = QStringLiteral("کد مورد نظر اضافه نشد.");
} // namespace AddCodingItemText

// (Sender, Num, Title, Version) of a code the server added.
using TOnAddCodingItemEvent =
    std::function<void(QObject *Sender, const QString &Num, const QString &Title, const QString &Version)>;

class TfrmAddCodingItem : public QDialog {
    Q_OBJECT
public:
    // Adds through Gateway, or through the program's data module without one.
    explicit TfrmAddCodingItem(QWidget *Parent = nullptr, ICodeEditGateway *Gateway = nullptr);
    ~TfrmAddCodingItem() override;

    // Prepares the dialog for adding under AParentCode ("": the root) of the
    // code type and shows it modally. Another code type than the last one's
    // starts again with automatic numbering and empty fields.
    int Exec(qint32 ACodeTypeID, const QString &ACodeTypeTitle, const QString &AParentCode, qint32 AMaxCodeLen);

    // Gives the event to Handler from now on, for as long as Context lives;
    // the handler before loses it.
    void SetOnAddCodingItem(const QObject *Context, TOnAddCodingItemEvent Handler);
    void SetGateway(ICodeEditGateway *Gateway);

    void btnOKClick();
    void rbAutoClick();
    void rbManualClick();

    // Runs the dialog modally; tests replace it.
    std::function<int(QDialog &Form)> ExecModal;

    QRadioButton *rbAuto;
    QRadioButton *rbManual;
    QLabel *lblNumCaption;
    QLineEdit *edtNum;
    QLineEdit *edtTitle;
    QCheckBox *chbClear;
    QPushButton *btnOK;
    QPushButton *btnCancel;

signals:
    void OnAddCodingItem(QObject *Sender, const QString &Num, const QString &Title, const QString &Version);

private:
    void UpdateNumberField();

    ICodeEditGateway *FGateway;
    qint32 FCodeTypeID = 0;
    QString FParentCode;
    QMetaObject::Connection FHandler;
};

// The program's add-code dialog; made by the start page.
extern TfrmAddCodingItem *frmAddCodingItem;

// Makes frmAddCodingItem, owned by Owner, unless it exists.
void CreateAddCodingItemForm(QWidget *Owner);

} // namespace harkel
