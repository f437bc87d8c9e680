#include "widgets/CentreOnWindow.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace harkel {

namespace {

// Watches the window's showing: places it at each show, and puts it back at
// the first move the window manager makes before the window is drawn.
class TCentring : public QObject {
public:
    TCentring(QWidget *Window, QWidget *Owner) : QObject(Window), FWindow(Window), FOwner(Owner)
    {
        setObjectName(QStringLiteral("harkelCentring"));
        Window->installEventFilter(this);
    }
    void SetOwner(QWidget *Owner) { FOwner = Owner; }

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
    void Place()
    {
        const QWidget *owner = FOwner ? FOwner->window() : nullptr;
        if (!owner || owner == FWindow || !owner->isVisible())
            return;
        QRect target(QPoint(), FWindow->size());
        target.moveCenter(owner->geometry().center());
        if (const QScreen *screen = owner->screen()) {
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
    QRect FTarget;
    bool FPlacing = false;
};

} // namespace

void CentreOnWindow(QWidget *Window, QWidget *Owner)
{
    if (!Window)
        return;
    auto *centring = dynamic_cast<TCentring *>(
        Window->findChild<QObject *>(QStringLiteral("harkelCentring"), Qt::FindDirectChildrenOnly));
    if (centring)
        centring->SetOwner(Owner);
    else
        new TCentring(Window, Owner);
}

} // namespace harkel
