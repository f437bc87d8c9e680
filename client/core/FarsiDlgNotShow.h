#pragma once

// A Yes/No warning with a check box that suppresses it in future.

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

namespace harkel {

class TFarsiDlgNotShowF : public QDialog {
    Q_OBJECT
public:
    explicit TFarsiDlgNotShowF(QWidget *parent = nullptr);

    // Puts the message into Label1. A message longer than the label's two
    // lines makes the label and the form taller rather than being cut off.
    void SetMessage(const QString &Msg);

    QLabel *Label1() const { return m_label; }
    QCheckBox *cbNotShown() const { return m_notShown; }
    QPushButton *Button1() const { return m_no; }
    QPushButton *Button2() const { return m_yes; }

    // Closing the window (or Escape) gives mrCancel.
    void reject() override;

private:
    QLabel *m_label = nullptr;
    QLabel *m_image = nullptr;
    QFrame *m_shape = nullptr;
    QCheckBox *m_notShown = nullptr;
    QPushButton *m_no = nullptr;
    QPushButton *m_yes = nullptr;
};

// When NotShowAgain is true, returns mrYes at once without asking.
// Otherwise asks, sets NotShowAgain to the check box's state, and returns
// mrYes, mrNo or, when the window was closed, mrCancel.
int AskWithNotShowAgain(const QString &Msg, bool &NotShowAgain);

} // namespace harkel
