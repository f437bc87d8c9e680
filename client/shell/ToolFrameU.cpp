/*
 * Implements the tool-page base. ShowOn docks the page into a sheet's layout, and Close agrees by
 * default. Release hides the page, takes it off its sheet and puts off its deletion while
 * RunPendingMessages is running. RunPendingMessages counts nested runs in FRunningMessages; when
 * the outermost run returns on a released page, it posts the deferred delete itself.
 */
#include "ToolFrameU.h"

#include "widgets/PendingMessages.h"

#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace harkel {

TfrmTool::TfrmTool(QWidget *parent) : QWidget(parent)
{
    setLayoutDirection(Qt::RightToLeft);
}

void TfrmTool::ShowOn(QWidget *AWinControl)
{
    setParent(AWinControl);
    if (AWinControl) {
        // A sheet without a layout gets a vertical one with no margins, so the page fills the
        // sheet.
        if (!AWinControl->layout()) {
            auto *layout = new QVBoxLayout(AWinControl);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        AWinControl->layout()->addWidget(this);
    }
    show();
}

void TfrmTool::Close(bool &Allow)
{
    Allow = true;
}

void TfrmTool::Release()
{
    FReleased = true;
    hide();
    if (QWidget *sheet = parentWidget(); sheet && sheet->layout())
        sheet->layout()->removeWidget(this);
    // A deferred delete posted from inside the messages would run before
    // they return; the page's own code returns first.
    if (FRunningMessages == 0)
        deleteLater();
}

bool TfrmTool::RunPendingMessages()
{
    // The messages may delete the page outright, and this guard notices that; touching the counter
    // after a delete would use freed memory.
    const QPointer<TfrmTool> self(this);
    ++FRunningMessages;
    LetPendingMessagesRun();
    if (!self)
        return false;
    // Only the outermost run posts the delete that a Release inside it skipped. With nested runs
    // the counter goes 2, then 1, and the delete waits until it reaches 0.
    if (--FRunningMessages == 0 && FReleased)
        deleteLater();
    return IsOpen();
}

QString ToolPageName(TToolPage Page)
{
    switch (Page) {
    case TToolPage::CodeManagement:
        return QStringLiteral("frmCodeManagement");
    case TToolPage::CodesRelations:
        return QStringLiteral("frmCodesRelations");
    case TToolPage::LogView:
        return QStringLiteral("frmLogView");
    case TToolPage::UserManagement:
        return QStringLiteral("frmUserManagement");
    }
    return {};
}

TfrmToolPlaceholder::TfrmToolPlaceholder(TToolPage Page, QWidget *parent) : TfrmTool(parent)
{
    setObjectName(ToolPageName(Page));
}

} // namespace harkel
