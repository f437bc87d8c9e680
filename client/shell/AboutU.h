#pragma once

#include <QDialog>

namespace harkel {

// The modal about box: program version, organisation title and one row per
// plug-in loaded for the user.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);
    ~TfrmAbout() override;
};

extern TfrmAbout *frmAbout;

} // namespace harkel
