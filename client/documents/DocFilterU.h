#pragma once

// The filter dialog of the document list: a cleared copy of the document
// form in filter mode, whose filled controls make the filter. The values of
// the filter as last accepted are its image: closing the dialog without
// accepting asks before changed values are dropped, and puts the image back.

#include "records/DocContent.h"

#include <QDialog>
#include <QPointer>

class QPushButton;
class QScrollArea;

namespace harkel {

class TfrmDoc;

namespace DocFilterText {
inline const QString Caption = QStringLiteral("فیلتر");
inline const QString OK = QStringLiteral("تایید");
inline const QString Cancel = QStringLiteral("انصراف");
inline const QString Clear = QStringLiteral("پاک کردن");
inline const QString Changed =
    QStringLiteral("فیلتر تغییر کرده است در صورت انصراف این تغییرات از دست خواهد رفت، آیا ادامه می دهید؟");
} // namespace DocFilterText

class TDocFilterF : public QDialog {
    Q_OBJECT
public:
    explicit TDocFilterF(QWidget *AOwner = nullptr);
    ~TDocFilterF() override;

    // The filter copy of the form, or null; owned through its container.
    TfrmDoc *frmDoc() const { return FfrmDoc; }
    // Frees the filter copy and, with a form, makes a new one of it; its
    // cleared values become the image.
    void CreateFilter4(TfrmDoc *AfrmDoc);
    // The name and value of each control of the copy that is not empty;
    // nothing without a copy.
    void GetFilter(TDocFields &Fields);
    const TDocFields &FilterImage() const { return FFilterImage; }

    // Cancel, Escape and closing the window: asks first when the copy's
    // values differ from the image; No keeps the dialog open.
    void reject() override;

    QScrollArea *sbDoc;
    QWidget *Panel1;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QPushButton *btnClear;

private:
    void btnOKClick();
    void btnClearClick();
    // Whether the dialog may close without accepting.
    bool MayCancel();

    QWidget *FHost; // the container of the copy inside sbDoc
    QPointer<TfrmDoc> FfrmDoc;
    TDocFields FFilterImage;
    bool FAsking = false;
};

} // namespace harkel
