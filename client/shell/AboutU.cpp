#include "AboutU.h"

namespace harkel {

TfrmAbout *frmAbout = nullptr;

TfrmAbout::TfrmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
}

TfrmAbout::~TfrmAbout() = default;

} // namespace harkel
