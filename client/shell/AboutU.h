#pragma once

#include "OrvelPlugCore.h"

#include <QDialog>
#include <QString>

class QLabel;
class QTableWidget;

namespace harkel {

// The four numbers of a program version.
struct TExeVersion {
    quint16 Major = 0;
    quint16 Minor = 0;
    quint16 Release = 0;
    quint16 Build = 0;
    friend bool operator==(const TExeVersion &, const TExeVersion &) = default;
};

// The version of a "major.minor.release.build" text; missing parts are 0,
// and a text that does not read as such (or is empty) gives four zeros.
TExeVersion ParseExeVersion(const QString &Text);

// The modal about box: program version, organisation title and one row per
// plug-in loaded for the user.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);
    ~TfrmAbout() override;

    // Appends the plug-in's row (caption, version, date, name). The texts are
    // copied, so the package may be unloaded afterwards.
    void AddPlugin(TCustomPlugInClass PlugIn);
    // Refreshes the labels and the column widths.
    void FormShow();

    // The version compiled into the program file (GetFileVersionString);
    // four zeros when it carries none.
    static TExeVersion GetExeVersionNumbers();
    static QString GetExeVersionText();

    QTableWidget *Grid() const { return sgReps; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *lblVersion;
    QLabel *lblOwner;
    QTableWidget *sgReps;
};

extern TfrmAbout *frmAbout;

} // namespace harkel
