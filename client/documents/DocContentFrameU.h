#pragma once

// The frame in the middle of the document page that shows one document in
// one of three views: the document form (with the revoked stamp over it),
// the journal (an accounting header, the journal lines and the document's
// description) and the action log (who prepared, approved, revoked and
// edited it, when, and from which address). It colours its panels by the
// document's state, centres them, and scrolls them with its own scroll bars
// when they do not fit. Printing and the field lists go to the form.
//
// The form belongs to the plug-in: the frame parents it into spDoc while it
// is installed, holds it through a QPointer and gives it back (unparents
// it) when another form replaces it, when it is removed, and when the frame
// is destroyed.

#include "documents/DocFrameU.h"
#include "records/DocContent.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QScrollBar;
class QTableWidget;

namespace harkel {

class TfrmStamp;
class TSmoothLabel;
class TSmoothPanel;

namespace DocContentText {
inline const QString BackMessage = QStringLiteral("هیچ سندی برای نمایش وجود ندارد");
inline const QString Loading = QStringLiteral("... در حال بارگذاری سند، لطفا صبر کنید");
inline const QString NoForm = QStringLiteral("کلاس سند مورد نظر تعیین نشده است");
inline const QString Title = QStringLiteral("سند حسابداری");
inline const QString DocDate = QStringLiteral("تاریخ سند: ");
inline const QString SaveDate = QStringLiteral("تاریخ ثبت: ");
inline const QString Description = QStringLiteral("شرح سند:");
inline const QString Comments = QStringLiteral("توضیحات");
// The rows of the action log, written with the Arabic yeh (U+064A).
inline const QString Request = QStringLiteral("\u062A\u0646\u0638\u064A\u0645");
inline const QString Accept = QStringLiteral("\u062A\u0627\u064A\u064A\u062F");
inline const QString Revoke = QStringLiteral("ابطال");
inline const QString Edit = QStringLiteral("\u0648\u064A\u0631\u0627\u064A\u0634");
} // namespace DocContentText

// The reserved field names that the frame adds to a shown document's fields.
inline const QString kSerialIDField = QStringLiteral("_SerialID");
inline const QString kSaveDateField = QStringLiteral("_SaveDate");

class TfrmDocContent : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDocContent(QWidget *parent = nullptr);
    ~TfrmDocContent() override;

    TfrmDoc *frmDoc() const { return FfrmDoc; }
    // Installs a form (or none): it is shown on spDoc and the panels are laid
    // out; until the next FillContent the back message is shown.
    void SetfrmDoc(TfrmDoc *Value);

    // Shows a document in the three views; the form gets its fields with
    // "_SerialID" and "_SaveDate". Throws without an installed form. When
    // the form cannot take the fields (a value beyond what its control
    // holds), it is cleared and takes no input until the next document, and
    // the form's error is thrown once the other views are filled.
    void FillContent(const TDocData &Doc);
    // The form's values; throws without an installed form.
    void GetGUIDocFields(TDocFields &DocFields);
    // Forwarded to the form; nothing without one.
    void GetFieldsNameAndType4Load(QStringList &NameAndType);
    void GetFieldsNameAndType4Save(QStringList &NameAndType);
    void GetFieldCaptions(QHash<QString, QString> &Captions);
    // The form's print; the stamp prints when the shown document is revoked.
    void Print(TFieldPrintKind FieldPrintKind, bool DrawFrame);

    int ActiveViewIndex() const { return FActiveViewIndex; }
    // 0 the form, 1 the journal, 2 the action log.
    void SetActiveViewIndex(int Value);
    bool DocEnabled() const { return FDocEnabled; }
    // Whether the page allows editing; the form can be edited only while
    // this holds and the document is in the normal state.
    void SetDocEnabled(bool Value);
    TDocState DocState() const { return FDocState; }
    void SetDocState(TDocState Value);
    // Whether a real document (not the empty one) is shown.
    bool Filled() const { return FFilled; }

    TSmoothLabel *lblBackMessage;
    QWidget *pnlMain;
    TSmoothPanel *spDoc;
    TfrmStamp *RevokedStamp;
    TSmoothPanel *spJournal;
    QWidget *pnlHeader;
    QLabel *lblTitle;
    QLabel *lblSaveDate;
    QLabel *lblDocDate;
    QTableWidget *sgJournal;
    QWidget *pnlFooter;
    QPlainTextEdit *moDocDescription;
    TSmoothPanel *spComments;
    QTableWidget *sgComments;
    QScrollBar *sbH;
    QScrollBar *sbV;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildJournal();
    void BuildComments();
    void LayoutPanels();
    void UpdateScrollBars();
    // The first visible of the three panels, or null.
    QWidget *VisiblePanel() const;
    void ShowFilled();
    void ApplyStateColours();
    // The form takes input while the page allows it, the document is in the
    // normal state and the form holds it whole.
    void ApplyDocEnabled();
    void sbHChange(int Position);
    void sbVChange(int Position);

    QPointer<TfrmDoc> FfrmDoc;
    int FActiveViewIndex = 0;
    TDocState FDocState = TDocState::dsNormal;
    bool FDocEnabled = true;
    bool FFilled = false;
    bool FDocWhole = true;
};

} // namespace harkel
