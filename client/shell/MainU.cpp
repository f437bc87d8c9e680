#include "MainU.h"

namespace harkel {

TfrmMain *frmMain = nullptr;

TfrmMain::TfrmMain(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMain"));
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::LoadPlugins()
{
}

} // namespace harkel
