#include "ToolFrameU.h"

#include <QLayout>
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
