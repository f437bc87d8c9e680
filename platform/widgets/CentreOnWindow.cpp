#include "widgets/CentreOnWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace harkel {

namespace {

// Watches the window's showing: places it at each show, and puts it back at
// the first move the window manager makes before the window is drawn. It
// centres the window on its owner's window, or on its screen.
class TCentring : public QObject {
public:
    // The window's watcher, made on first use; it centres on Owner's
    // window, or on the screen when OnScreen is set.
    static void Install(QWidget *Window, QWidget *Owner, bool OnScreen)
    {
        auto *centring = dynamic_cast<TCentring *>(
            Window->findChild<QObject *>(QStringLiteral("harkelCentring"), Qt::FindDirectChildrenOnly));
        if (!centring)
            centring = new TCentring(Window);
        centring->FOwner = Owner;
        centring->FOnScreen = OnScreen;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != FWindow)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            if (!event->spontaneous())
                Place();
            break;
        case QEvent::Move:
            // A window manager that placed the window by a rule of its own
            // moves it before it is first drawn; the program's own moves
            // (this one's included) are not spontaneous.
            if (!event->spontaneous())
                break;
            if (FPlacing && FWindow->geometry() != FTarget)
                FWindow->setGeometry(FTarget);
            FPlacing = false;
            break;
        case QEvent::Paint:
        case QEvent::WindowActivate:
        case QEvent::Hide:
            FPlacing = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    explicit TCentring(QWidget *Window) : QObject(Window), FWindow(Window)
    {
        setObjectName(QStringLiteral("harkelCentring"));
        Window->installEventFilter(this);
    }

    void Place()
    {
        QRect centre;
        const QScreen *screen = nullptr;
        if (FOnScreen) {
            screen = FWindow->screen() ? FWindow->screen() : QGuiApplication::primaryScreen();
            if (!screen)
                return;
            centre = screen->geometry();
        } else {
            const QWidget *owner = FOwner ? FOwner->window() : nullptr;
            if (!owner || owner == FWindow || !owner->isVisible())
                return;
            centre = owner->geometry();
            screen = owner->screen();
        }
        QRect target(QPoint(), FWindow->size());
        target.moveCenter(centre.center());
        if (screen) {
            // The frame (known once the window has been shown) stays inside too.
            const QRect frame = FWindow->frameGeometry();
            const QRect client = FWindow->geometry();
            const QRect area =
                screen->availableGeometry().adjusted(client.left() - frame.left(), client.top() - frame.top(),
                                                     frame.right() - client.right(), frame.bottom() - client.bottom());
            target.moveLeft(std::max(area.left(), std::min(target.left(), area.right() + 1 - target.width())));
            target.moveTop(std::max(area.top(), std::min(target.top(), area.bottom() + 1 - target.height())));
        }
        FTarget = target;
        FPlacing = true;
        // The client area's place: the same whatever the frame's size.
        FWindow->setGeometry(target);
    }

    QWidget *FWindow;
    QPointer<QWidget> FOwner;
    bool FOnScreen = false;
    QRect FTarget;
    bool FPlacing = false;
};

} // namespace

void CentreOnWindow(QWidget *Window, QWidget *Owner)
{
    if (Window)
        TCentring::Install(Window, Owner, false);
}

void CentreOnScreen(QWidget *Window)
{
    if (Window)
        TCentring::Install(Window, nullptr, true);
}

} // namespace harkel
