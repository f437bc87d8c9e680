#pragma once

// The program's right-to-left message box with Persian captions and buttons.
// Its size follows the average character of its font: the text wraps at half
// the screen's width, the icon stands at the right, and the buttons are
// centred below with the highest button ordinal at the right.

#include <QDialog>
#include <QSize>
#include <QString>

#include <array>
#include <initializer_list>
#include <memory>
#include <optional>

class QFontMetrics;
class QPushButton;

namespace harkel {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The buttons by ordinal; a set is a 16-bit mask with bit n for button n.
enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
inline constexpr int kMsgDlgButtonCount = 11;

class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons)
    {
        for (TMsgDlgBtn b : buttons)
            m_mask = static_cast<quint16>(m_mask | Bit(b));
    }
    static constexpr TMsgDlgButtons FromMask(quint16 mask)
    {
        TMsgDlgButtons set;
        set.m_mask = static_cast<quint16>(mask & ((1u << kMsgDlgButtonCount) - 1));
        return set;
    }
    constexpr quint16 Mask() const { return m_mask; }
    constexpr bool Contains(TMsgDlgBtn b) const { return (m_mask & Bit(b)) != 0; }
    constexpr bool IsEmpty() const { return m_mask == 0; }
    int Count() const;
    friend constexpr bool operator==(TMsgDlgButtons, TMsgDlgButtons) = default;

private:
    static constexpr quint16 Bit(TMsgDlgBtn b) { return static_cast<quint16>(1u << static_cast<int>(b)); }
    quint16 m_mask = 0;
};

inline constexpr TMsgDlgButtons mbYesNo{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo};
inline constexpr TMsgDlgButtons mbYesNoCancel{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel};
inline constexpr TMsgDlgButtons mbOKCancel{TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel};
inline constexpr TMsgDlgButtons mbOKOnly{TMsgDlgBtn::mbOK};

// Modal results, the values callers compare with.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrAll = 12;
inline constexpr int mrNoToAll = 13;
inline constexpr int mrYesToAll = 14;

// The component name, Persian caption and modal result of a button.
QString ButtonName(TMsgDlgBtn button);
QString ButtonCaption(TMsgDlgBtn button);
int ButtonModalResult(TMsgDlgBtn button);
// The caption of a dialog type; the custom type has the application's title.
QString DialogCaption(TMsgDlgType type);

// The default button: OK, else Yes, else Retry (which may be absent from
// the set: then there is none).
std::optional<TMsgDlgBtn> DefaultButtonOf(TMsgDlgButtons buttons);
// The button Escape presses: Cancel, else No, else OK (none when absent).
std::optional<TMsgDlgBtn> CancelButtonOf(TMsgDlgButtons buttons);
// What Escape gives for a set: the cancel button's result, or nothing
// (mrNone) when the set lacks it.
int EscapeResult(TMsgDlgButtons buttons);

// Width and height of an average character: the width of "A".."Z" followed
// by "a".."z" divided by 52, and the text's height.
QSize AverageCharSize(const QFontMetrics &canvas);

// The message box's window. Escape presses the cancel button; closing the
// window gives mrCancel; Help does not close it.
class TMessageForm : public QDialog {
    Q_OBJECT
public:
    // A form with the message font of the system, in the program's face.
    explicit TMessageForm(QWidget *owner = nullptr);

    QPushButton *DefaultButton() const { return m_default; }
    QPushButton *CancelButton() const { return m_cancel; }

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend std::unique_ptr<TMessageForm> CreateFarsiMessageDialog(const QString &, TMsgDlgType, TMsgDlgButtons);
    QPushButton *m_default = nullptr;
    QPushButton *m_cancel = nullptr;
};

// Builds the message box, sized and placed at the centre of the screen, not
// shown. The caller owns it.
std::unique_ptr<TMessageForm> CreateFarsiMessageDialog(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);

// Shows the message box modally and returns the modal result of the button
// pressed, or mrCancel when the window was closed.
int FarsiMessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);

} // namespace harkel
