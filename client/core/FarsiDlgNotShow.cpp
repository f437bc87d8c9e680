/*
 * Shows a right-to-left Yes/No warning whose check box lets the caller stop asking, and returns
 * the modal result. The dialog lays its children out by hand with fixed geometries. SetMessage
 * measures the wrapped text and pushes everything below the label down by the extra height, so it
 * is called from the constructor and again for each message. AskWithNotShowAgain skips the dialog
 * when the flag is already set, centres it, keeps it above a shown wait splash, and copies the
 * check box back into the flag.
 */
#include "core/FarsiDlgNotShow.h"

#include "core/FarsiMessageBox.h"
#include "core/FarsiMessageSplash.h"
#include "widgets/CentreOnWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace harkel {

namespace {

// Base form size and the label's two-line height; a taller message grows the form by the
// difference.
constexpr int kWidth = 388;
constexpr int kHeight = 136;
constexpr int kLabelHeight = 29;
// Pixels kept free at the label's left, also taken off the width the text is measured against.
constexpr int kOverhang = 4;

} // namespace

TFarsiDlgNotShowF::TFarsiDlgNotShowF(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FarsiDlgNotShowF"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8("هشدار"));
    setLayoutDirection(Qt::RightToLeft);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignTop | Qt::AlignAbsolute);
    // Room at the left for the overhang of a line's last glyph.
    m_label->setContentsMargins(kOverhang, 0, 0, 0);

    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(32, 32));

    m_shape = new QFrame(this);
    m_shape->setObjectName(QStringLiteral("Shape1"));
    m_shape->setFrameShape(QFrame::HLine);
    m_shape->setFrameShadow(QFrame::Plain);

    // Created in tab order: the check box, then No, then Yes.
    m_notShown = new QCheckBox(QString::fromUtf8("این هشدار را دیگر نشان نده"), this);
    m_notShown->setObjectName(QStringLiteral("cbNotShown"));
    m_no = new QPushButton(QString::fromUtf8("خیر"), this);
    m_no->setObjectName(QStringLiteral("Button1"));
    m_yes = new QPushButton(QString::fromUtf8("بلی"), this);
    m_yes->setObjectName(QStringLiteral("Button2"));
    connect(m_no, &QPushButton::clicked, this, [this] { done(mrNo); });
    connect(m_yes, &QPushButton::clicked, this, [this] { done(mrYes); });

    // Lays out the children at their base positions before any message is set.
    SetMessage(QString());
}

void TFarsiDlgNotShowF::SetMessage(const QString &Msg)
{
    m_label->setText(Msg);
    // Measured at the label's width less its left margin, so the wrap matches what the label
    // itself shows.
    const QRect needed = QFontMetrics(m_label->font())
                             .boundingRect(QRect(0, 0, 303 - kOverhang, 0), Qt::TextWordWrap | Qt::AlignRight, Msg);
    // For example, a text 45 pixels high gives extra = 45 - 29 = 16, so the buttons move to y 75,
    // the check box to 126 and the form to 388×152; a short text gives 0.
    const int extra = std::max(0, needed.height() - kLabelHeight);
    m_label->setGeometry(17, 17, 303, kLabelHeight + extra);
    m_image->setGeometry(337, 15, 32, 32);
    m_shape->setGeometry(8, 101 + extra, 366, 1);
    m_notShown->setGeometry(160, 110 + extra, 209, 17);
    m_no->setGeometry(200, 59 + extra, 75, 25);
    m_yes->setGeometry(113, 59 + extra, 75, 25);
    setFixedSize(kWidth, kHeight + extra);
}

void TFarsiDlgNotShowF::reject()
{
    done(mrCancel);
}

int AskWithNotShowAgain(const QString &Msg, bool &NotShowAgain)
{
    if (NotShowAgain)
        return mrYes;
    TFarsiDlgNotShowF form;
    form.SetMessage(Msg);
    // At the centre of the program's active window, or of the screen.
    if (QWidget *main = QApplication::activeWindow())
        CentreOnWindow(&form, main);
    else
        CentreOnScreen(&form);
    // The splash stays on top, so without this flag the warning could open underneath it.
    if (IsMessageSplashShown())
        form.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const int result = form.exec();
    // Copied back whatever the answer, including No and a closed window.
    NotShowAgain = form.cbNotShown()->isChecked();
    return result;
}

} // namespace harkel
