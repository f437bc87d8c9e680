#pragma once

// A borderless stay-on-top wait splash with a message and an optional busy
// bar, shown during long work on the main thread. One exists at most.

#include <QWidget>

class QLabel;
class QProgressBar;

namespace harkel {

class TfrmFarsiMessageSplash : public QWidget {
    Q_OBJECT
public:
    explicit TfrmFarsiMessageSplash(QWidget *parent = nullptr);

    QLabel *lblMessage() const { return m_message; }
    QProgressBar *ProgressBar1() const { return m_progress; }

    // While attached, the splash takes activation back whenever it loses it
    // to another window of the program, with a beep. It leaves a modal box
    // or a popup alone: the user must be able to answer it.
    void SetKeepActive(bool keep) { m_keepActive = keep; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void Deactivated();

    QLabel *m_message = nullptr;
    QProgressBar *m_progress = nullptr;
    bool m_keepActive = false;
};

// Shows the splash with the message (creating it on first use) and lets
// pending events run once so that it paints. A second call while it is shown
// only changes the text and the bar.
void ShowMessageSplash(const QString &Msg, bool ShowProgress);

// Hides and frees the splash; does nothing when there is none.
void HideMessageSplash();

// The splash while it exists, else nullptr.
TfrmFarsiMessageSplash *MessageSplash();

// True while the splash is on screen.
bool IsMessageSplashShown();

} // namespace harkel
