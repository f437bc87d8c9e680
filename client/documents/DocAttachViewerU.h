#pragma once

// The attachment viewer of the document page: a window holding one
// attachment frame. The page gives it the rights, the size limit and the
// handlers, loads the downloaded attachment and shows it modally. A failure
// to show the attachment is kept in ErrorMessage and shown once the window
// is on screen.

#include "documents/DocViewerAttachFrameU.h"

#include <QDialog>

namespace harkel {

namespace DocAttachViewerText {
inline const QString Caption = QStringLiteral("پیوست سند");
inline const QString LoadError =
    QStringLiteral("خطای نمایش پیوست. ممکن است ساختار فایل نامناسب باشد یا فایل به درستی بارگذاری نشده باشد!");
} // namespace DocAttachViewerText

class TDocAttachViewerF : public QDialog {
    Q_OBJECT
public:
    explicit TDocAttachViewerF(QWidget *AOwner = nullptr);
    ~TDocAttachViewerF() override;

    // Empties ErrorMessage, then loads into the frame. A failure to show is
    // kept in ErrorMessage and withdraws Save and Print; it does not throw.
    bool LoadFromStream(const QByteArray &Source, const QString &Extension);
    bool SaveToStream(QByteArray &Target, QString &Extension) const;
    bool GetItemPermistion(const QString &ItemName) const;
    void SetItemPermistion(const QString &ItemName, bool Value);
    void UpdateButtons();

    qint64 MaxDocAttachSize() const;
    void SetMaxDocAttachSize(qint64 Value);

    const TAttachNotifyEvent &Onchange() const;
    void SetOnchange(TAttachNotifyEvent Value);
    const TOnAllowEvent &OnOpen() const;
    void SetOnOpen(TOnAllowEvent Value);
    const TOnAllowEvent &OnClear() const;
    void SetOnClear(TOnAllowEvent Value);

    // The error of the last load into the viewer; empty when it succeeded.
    const QString &ErrorMessage() const { return FErrorMessage; }
    void ClearErrorMessage() { FErrorMessage.clear(); }

    TfrmDocViewerAttach *frmDocViewerAttach1;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Shows ErrorMessage, when there is one, once the window is on screen.
    void ShowErrorMessage();

    QString FErrorMessage;
};

} // namespace harkel
