/*
 * Wraps one attachment frame in a dialog and hands rights, the size limit, handlers, saving and
 * button updates straight to that frame. LoadFromStream is the only method with its own logic. It
 * catches a standard exception from the frame's load, keeps its text in FErrorMessage and turns
 * off the Save and Print rights. Each showEvent queues ShowErrorMessage, which shows the kept
 * error when there is one.
 */
#include "documents/DocAttachViewerU.h"

#include "core/Prompter.h"
#include "core/RunGuarded.h"
#include "variant/Error.h"

#include <QVBoxLayout>

#include <exception>

namespace harkel {

TDocAttachViewerF::TDocAttachViewerF(QWidget *AOwner)
    : QDialog(AOwner), frmDocViewerAttach1(new TfrmDocViewerAttach(this))
{
    setObjectName(QStringLiteral("DocAttachViewerF"));
    setWindowTitle(DocAttachViewerText::Caption);
    setLayoutDirection(Qt::RightToLeft);
    // Only the system menu and closing among the border buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    frmDocViewerAttach1->setObjectName(QStringLiteral("frmDocViewerAttach1"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frmDocViewerAttach1);
    resize(640, 720);
}

TDocAttachViewerF::~TDocAttachViewerF() = default;

bool TDocAttachViewerF::LoadFromStream(const QByteArray &Source, const QString &Extension)
{
    FErrorMessage.clear();
    QString failure;
    // Only std::exception and what derives from it is caught here; the frame's own state after a
    // failed load is left as the frame made it.
    try {
        frmDocViewerAttach1->LoadFromStream(Source, Extension);
        return true;
    } catch (const std::exception &) {
        failure = CurrentExceptionText();
    }
    // The kept message is the fixed load text, a CRLF line break, then the exception's text. The
    // false result lets the caller decide whether to show the window at all.
    FErrorMessage = DocAttachViewerText::LoadError + QStringLiteral("\r\n") + failure;
    frmDocViewerAttach1->SetItemPermistion(DocAttachText::RightSave, false);
    frmDocViewerAttach1->SetItemPermistion(DocAttachText::RightPrint, false);
    return false;
}

bool TDocAttachViewerF::SaveToStream(QByteArray &Target, QString &Extension) const
{
    return frmDocViewerAttach1->SaveToStream(Target, Extension);
}

bool TDocAttachViewerF::GetItemPermistion(const QString &ItemName) const
{
    return frmDocViewerAttach1->GetItemPermistion(ItemName);
}

void TDocAttachViewerF::SetItemPermistion(const QString &ItemName, bool Value)
{
    frmDocViewerAttach1->SetItemPermistion(ItemName, Value);
}

void TDocAttachViewerF::UpdateButtons()
{
    frmDocViewerAttach1->UpdateButtons();
}

qint64 TDocAttachViewerF::MaxDocAttachSize() const
{
    return frmDocViewerAttach1->MaxDocAttachSize();
}

void TDocAttachViewerF::SetMaxDocAttachSize(qint64 Value)
{
    frmDocViewerAttach1->SetMaxDocAttachSize(Value);
}

const TAttachNotifyEvent &TDocAttachViewerF::Onchange() const
{
    return frmDocViewerAttach1->Onchange;
}

void TDocAttachViewerF::SetOnchange(TAttachNotifyEvent Value)
{
    frmDocViewerAttach1->Onchange = std::move(Value);
}

const TOnAllowEvent &TDocAttachViewerF::OnOpen() const
{
    return frmDocViewerAttach1->OnOpen;
}

void TDocAttachViewerF::SetOnOpen(TOnAllowEvent Value)
{
    frmDocViewerAttach1->OnOpen = std::move(Value);
}

const TOnAllowEvent &TDocAttachViewerF::OnClear() const
{
    return frmDocViewerAttach1->OnClear;
}

void TDocAttachViewerF::SetOnClear(TOnAllowEvent Value)
{
    frmDocViewerAttach1->OnClear = std::move(Value);
}

void TDocAttachViewerF::showEvent(QShowEvent *event)
{
    // The queued call runs after this handler returns. ShowErrorMessage never empties
    // FErrorMessage, so the same error comes up on every later show until a load or
    // ClearErrorMessage clears it.
    QDialog::showEvent(event);
    // A load error is shown once the window is on the screen.
    QMetaObject::invokeMethod(
        this, [this] { RunGuarded([this] { ShowErrorMessage(); }); }, Qt::QueuedConnection);
}

void TDocAttachViewerF::ShowErrorMessage()
{
    if (FErrorMessage.isEmpty())
        return;
    // The window is drawn before the box holds the event loop.
    repaint();
    Prompter().MessageDlg(FErrorMessage, TMsgDlgType::mtError, mbOKOnly);
}

} // namespace harkel
