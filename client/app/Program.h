#pragma once

// The program's start-up, as main runs it: the application's names and
// direction, then the main window, the main data module and the about box in
// this order, the start page, and the main window once the user is in.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace harkel {

class TdmMain;
class TfrmAbout;
class TfrmMain;

// Names the application (the name places the settings file; no display name
// is set, so window titles stay as each window has them), makes it
// right-to-left, gives it the program's look (its font, Qt's own texts in
// Persian) and maps the report fonts.
void InitApplication();

// The long-lived objects of the program, reachable through frmMain, dmMain
// and frmAbout while they live.
class TProgram {
public:
    // The data module reads the settings file given, or the program's own;
    // the test plan and its log are beside it. The switches are read from
    // Arguments (those after the program's name), or from the program's own
    // command line when none are given.
    explicit TProgram(const QString &SettingsFileName = {}, const std::optional<QStringList> &Arguments = {});
    // Frees the about box, the main window and the data module.
    ~TProgram();
    TProgram(const TProgram &) = delete;
    TProgram &operator=(const TProgram &) = delete;

    // Runs the start page; when it closes with OK the main window shows and
    // the program ends with it. False: the program ends without it.
    bool Start();

    TfrmMain &MainWindow() const { return *FMainWindow; }
    TdmMain &DataModule() const { return *FDataModule; }
    TfrmAbout &About() const { return *FAbout; }

private:
    std::unique_ptr<TfrmMain> FMainWindow;
    std::unique_ptr<TdmMain> FDataModule;
    std::unique_ptr<TfrmAbout> FAbout;
};

} // namespace harkel
