/*
 * Keeps at most one borderless wait splash, held through a guarded pointer that clears itself when
 * the widget is deleted. ShowMessageSplash creates the splash on demand, turns on its keep-active
 * flag and shows it. While that flag is on, each loss of activation reaches Deactivated, which
 * raises the splash again unless a modal box or popup is active. HideMessageSplash clears the flag
 * before hiding and deleting the splash, so hiding does not trigger the take-back.
 */
#include "core/FarsiMessageSplash.h"

#include "widgets/PendingMessages.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>

namespace harkel {

namespace {

// Null before the first show and again after HideMessageSplash deletes the widget, which is what
// every function here tests.
QPointer<TfrmFarsiMessageSplash> g_splash;

} // namespace

TfrmFarsiMessageSplash::TfrmFarsiMessageSplash(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmFarsiMessageSplash"));
    setLayoutDirection(Qt::RightToLeft);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    setFixedSize(306, 69);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(0, 0, 306, 69);

    m_message = new QLabel(panel);
    m_message->setObjectName(QStringLiteral("lblMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setGeometry(16, 17, 273, 13);

    m_progress = new QProgressBar(panel);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setRange(0, 0); // busy: the bar runs without a value
    m_progress->setTextVisible(false);
    m_progress->setGeometry(16, 36, 273, 17);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred on the primary screen's full geometry, once, at creation.
    move(screen.center() - rect().center());
}

void TfrmFarsiMessageSplash::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Reacts only to losing activation while shown and attached; gaining activation also sends
    // this event.
    if (event->type() == QEvent::ActivationChange && m_keepActive && isVisible() && !isActiveWindow())
        Deactivated();
}

void TfrmFarsiMessageSplash::Deactivated()
{
    // A modal box (or a menu) opened while the splash is up needs the focus;
    // taking it back would leave the user unable to answer the box.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return;
    QApplication::beep();
    raise();
    activateWindow();
    setFocus();
}

void ShowMessageSplash(const QString &Msg, bool ShowProgress)
{
    if (!g_splash)
        g_splash = new TfrmFarsiMessageSplash();
    g_splash->ProgressBar1()->setVisible(ShowProgress);
    g_splash->SetKeepActive(true);
    g_splash->lblMessage()->setText(Msg);
    g_splash->show();
    // Without this the splash would not paint until the caller's long work returned to the event
    // loop.
    LetPendingMessagesRun();
}

void HideMessageSplash()
{
    if (!g_splash)
        return;
    // Detached first, so the activation change caused by hiding does not beep and re-raise it.
    g_splash->SetKeepActive(false);
    g_splash->hide();
    // Deleting through the guarded pointer leaves it null, so the next show builds a fresh splash.
    delete g_splash.data();
}

TfrmFarsiMessageSplash *MessageSplash()
{
    return g_splash.data();
}

bool IsMessageSplashShown()
{
    return g_splash && g_splash->isVisible();
}

} // namespace harkel
