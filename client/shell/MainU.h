#pragma once

#include <QWidget>

namespace harkel {

// The application's main window: the ribbon, the page area and the
// dashboard pane. The program entry creates it first and shows it after the
// start page has logged the user in.
class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Loads the plug-in packages the user may see; logs each one through
    // AddSplashMessage.
    void LoadPlugins();
};

extern TfrmMain *frmMain;

} // namespace harkel
