#include "core/FarsiMessageBox.h"

#include "core/ApplicationTitle.h"

#include "core/FarsiMessageSplash.h"
#include "widgets/CentreOnWindow.h"

#include <QApplication>
#include <QBitmap>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <bit>
#include <cmath>

namespace harkel {

namespace {

struct ButtonInfo {
    const char *name;
    const char *caption;
    int result;
};

// clang-format off
constexpr std::array<ButtonInfo, kMsgDlgButtonCount> kButtons = {{
    {"Yes", "بلي", mrYes},
    {"No", "خير", mrNo},
    {"OK", "تائيد", mrOk},
    {"Cancel", "انصراف", mrCancel},
    {"Abort", "لغو", mrAbort},
    {"Retry", "تلاش مجدد", mrRetry},
    {"Ignore", "چشم پوشي", mrIgnore},
    {"All", "همه", mrAll},
    {"NoToAll", "هيچکدام", mrNoToAll},
    {"YesToAll", "همگي", mrYesToAll},
    {"Help", "راهنما", mrNone},
}};
// clang-format on

// Measured caption widths, one per button, kept for the rest of the run.
std::array<int, kMsgDlgButtonCount> g_buttonWidths{};

int MulDiv(int a, int b, int c)
{
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

QStyle::StandardPixmap IconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case TMsgDlgType::mtError:
        return QStyle::SP_MessageBoxCritical;
    case TMsgDlgType::mtInformation:
        return QStyle::SP_MessageBoxInformation;
    case TMsgDlgType::mtConfirmation:
        return QStyle::SP_MessageBoxQuestion;
    case TMsgDlgType::mtCustom:
        break;
    }
    return QStyle::SP_CustomBase;
}

constexpr int kIconSize = 32;
// What the window's frame and title take of the screen's height, at most.
constexpr int kFrameReserve = 48;
constexpr QChar kBreakOpportunity(0x200B); // zero width space

// The message as the box shows it: a word wider than the text may be gets an
// invisible break opportunity between its characters, so that it wraps
// anywhere (a line wraps only at breaks, and such a word would widen the box
// past the screen). Other words are left as they are.
QString BreakOverlongWords(const QString &Msg, const QFontMetrics &fm, int width)
{
    QString shown;
    shown.reserve(Msg.size());
    qsizetype start = 0;
    while (start < Msg.size()) {
        qsizetype end = start;
        const bool space = Msg.at(start).isSpace();
        while (end < Msg.size() && Msg.at(end).isSpace() == space)
            ++end;
        const QString run = Msg.sliced(start, end - start);
        if (space || fm.horizontalAdvance(run) <= width) {
            shown += run;
        } else {
            // Between characters as the user sees them, never inside one.
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, run);
            qsizetype from = 0;
            for (qsizetype to = graphemes.toNextBoundary(); to > 0; to = graphemes.toNextBoundary()) {
                if (from > 0)
                    shown += kBreakOpportunity;
                shown += run.sliced(from, to - from);
                from = to;
            }
        }
        start = end;
    }
    return shown;
}

// Messages join their lines with a carriage return, a line feed, or both in
// either order, as each module writes them; a label breaks only at a line
// feed, so each of them becomes one.
QString OneBreakPerLine(const QString &Msg)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n\r|\r|\n"));
    return QString(Msg).replace(breaks, QStringLiteral("\n"));
}

} // namespace

int TMsgDlgButtons::Count() const
{
    return std::popcount(m_mask);
}

QString ButtonName(TMsgDlgBtn button)
{
    return QString::fromLatin1(kButtons.at(static_cast<size_t>(button)).name);
}

QString ButtonCaption(TMsgDlgBtn button)
{
    return QString::fromUtf8(kButtons.at(static_cast<size_t>(button)).caption);
}

int ButtonModalResult(TMsgDlgBtn button)
{
    return kButtons.at(static_cast<size_t>(button)).result;
}

QString DialogCaption(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QString::fromUtf8("هشدار");
    case TMsgDlgType::mtError:
        return QString::fromUtf8("خطا");
    case TMsgDlgType::mtInformation:
        return QString::fromUtf8("اطلاعات");
    case TMsgDlgType::mtConfirmation:
        return QString::fromUtf8("تائيد");
    case TMsgDlgType::mtCustom:
        break;
    }
    return ApplicationTitle;
}

std::optional<TMsgDlgBtn> DefaultButtonOf(TMsgDlgButtons buttons)
{
    for (TMsgDlgBtn b : {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbYes, TMsgDlgBtn::mbRetry}) {
        if (buttons.Contains(b))
            return b;
    }
    return std::nullopt;
}

std::optional<TMsgDlgBtn> CancelButtonOf(TMsgDlgButtons buttons)
{
    for (TMsgDlgBtn b : {TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbOK}) {
        if (buttons.Contains(b))
            return b;
    }
    return std::nullopt;
}

int EscapeResult(TMsgDlgButtons buttons)
{
    const auto cancel = CancelButtonOf(buttons);
    return cancel ? ButtonModalResult(*cancel) : mrNone;
}

QSize AverageCharSize(const QFontMetrics &canvas)
{
    const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {canvas.horizontalAdvance(sample) / 52, canvas.height()};
}

TMessageForm::TMessageForm(QWidget *owner) : QDialog(owner)
{
    QFont font = QApplication::font("QMessageBox");
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    setFont(font);
}

void TMessageForm::reject()
{
    // Closing the window, as any modal form closed by its window button.
    done(mrCancel);
}

void TMessageForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_cancel)
            m_cancel->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

std::unique_ptr<TMessageForm> CreateFarsiMessageDialog(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)
{
    auto form = std::make_unique<TMessageForm>();
    form->setLayoutDirection(Qt::RightToLeft);
    form->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const QFontMetrics fm(form->font());
    const QSize d = AverageCharSize(fm);

    const int hMargin = MulDiv(8, d.width(), 4);
    const int vMargin = MulDiv(8, d.height(), 8);
    const int hSpacing = MulDiv(10, d.width(), 4);
    const int vSpacing = MulDiv(10, d.height(), 8);
    int buttonWidth = MulDiv(50, d.width(), 4);
    for (int i = 0; i < kMsgDlgButtonCount; ++i) {
        const auto b = static_cast<TMsgDlgBtn>(i);
        if (!Buttons.Contains(b))
            continue;
        if (g_buttonWidths[i] == 0)
            g_buttonWidths[i] = fm.horizontalAdvance(ButtonCaption(b)) + 8;
        buttonWidth = std::max(buttonWidth, g_buttonWidths[i]);
    }
    const int buttonHeight = MulDiv(14, d.height(), 8);
    const int buttonSpacing = MulDiv(4, d.width(), 4);

    const QScreen *display = QGuiApplication::primaryScreen();
    const QRect screen = display->geometry();
    const QRect area = display->availableGeometry();
    const QString shown = BreakOverlongWords(OneBreakPerLine(Msg), fm, screen.width() / 2);
    const QRect text = fm.boundingRect(QRect(0, 0, screen.width() / 2, 0),
                                       Qt::TextWordWrap | Qt::TextExpandTabs | Qt::AlignRight, shown);
    // A text taller than the screen holds scrolls inside the box.
    const int fullTextHeight = text.height();
    const int maxTextHeight =
        std::max(fm.height(), area.height() - kFrameReserve - buttonHeight - vSpacing - 2 * vMargin);
    const bool scrolls = fullTextHeight > maxTextHeight;
    const int scrollBarWidth =
        scrolls ? form->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, form.get()) : 0;
    const int textWidth = text.width() + scrollBarWidth;
    const int textHeight = std::min(fullTextHeight, maxTextHeight);

    const QStyle::StandardPixmap icon = IconOf(DlgType);
    const bool hasIcon = icon != QStyle::SP_CustomBase;
    int iconTextWidth = textWidth;
    int iconTextHeight = textHeight;
    if (hasIcon) {
        iconTextWidth += kIconSize + hSpacing;
        iconTextHeight = std::max(iconTextHeight, kIconSize);
    }

    const int count = Buttons.Count();
    const int groupWidth = count ? count * buttonWidth + (count - 1) * buttonSpacing : 0;
    const int clientWidth = std::max(iconTextWidth, groupWidth) + 2 * hMargin;
    const int clientHeight = iconTextHeight + buttonHeight + vSpacing + 2 * vMargin;
    form->setFixedSize(clientWidth, clientHeight);
    // Centred on the screen, and kept on its free area.
    CentreOnScreen(form.get());
    form->setWindowTitle(DialogCaption(DlgType));

    if (hasIcon) {
        auto *image = new QLabel(form.get());
        image->setObjectName(QStringLiteral("Image"));
        image->setPixmap(form->style()->standardIcon(icon, nullptr, form.get()).pixmap(kIconSize, kIconSize));
        image->setGeometry(clientWidth - hMargin - kIconSize, vMargin, kIconSize, kIconSize);
    }

    auto *message = new QLabel(form.get());
    message->setObjectName(QStringLiteral("Message"));
    message->setTextFormat(Qt::PlainText); // server texts may hold "<"
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignRight | Qt::AlignTop | Qt::AlignAbsolute);
    message->setText(shown);
    const int left = clientWidth - (iconTextWidth - textWidth + hMargin) - textWidth;
    // The text keeps its place at the right; the label reaches half the
    // margin further left, so that the overhang of a line's last glyph (the
    // bowl of a final noon) is not cut off.
    const int overhang = hMargin / 2;
    if (scrolls) {
        // The scroll bar stands at the left, beside the text.
        auto *scroll = new QScrollArea(form.get());
        scroll->setObjectName(QStringLiteral("MessageScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setGeometry(left - overhang, vMargin, textWidth + overhang, textHeight);
        message->resize(textWidth - scrollBarWidth + overhang, fullTextHeight);
        scroll->setWidget(message);
    } else {
        message->setGeometry(left - overhang, vMargin, textWidth + overhang, textHeight);
    }

    const auto defaultButton = DefaultButtonOf(Buttons);
    const auto cancelButton = CancelButtonOf(Buttons);
    int x = (clientWidth + groupWidth) / 2;
    for (int i = kMsgDlgButtonCount - 1; i >= 0; --i) {
        const auto b = static_cast<TMsgDlgBtn>(i);
        if (!Buttons.Contains(b))
            continue;
        auto *button = new QPushButton(ButtonCaption(b), form.get());
        button->setObjectName(ButtonName(b));
        const int result = ButtonModalResult(b);
        TMessageForm *owner = form.get();
        QObject::connect(button, &QPushButton::clicked, owner, [owner, result] {
            if (result != mrNone)
                owner->done(result);
        });
        if (b == defaultButton) {
            button->setDefault(true);
            form->m_default = button;
        }
        if (b == cancelButton)
            form->m_cancel = button;
        button->setGeometry(x - buttonWidth, iconTextHeight + vMargin + vSpacing, buttonWidth, buttonHeight);
        x -= buttonWidth + buttonSpacing;
    }
    if (form->m_default)
        form->m_default->setFocus();
    return form;
}

int FarsiMessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)
{
    const auto form = CreateFarsiMessageDialog(Msg, DlgType, Buttons);
    // A stay-on-top wait splash would cover the box; the box then stays on
    // top too, and being newer it stands above the splash.
    if (IsMessageSplashShown())
        form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return form->exec();
}

} // namespace harkel
