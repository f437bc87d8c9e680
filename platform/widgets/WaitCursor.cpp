/*
 * Pushes the wait cursor on construction and pops it exactly once, in Restore or in the
 * destructor, whichever runs first.
 */
#include "widgets/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace harkel {

WaitCursor::WaitCursor()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    Restore();
}

void WaitCursor::Restore()
{
    if (m_on)
        QGuiApplication::restoreOverrideCursor();
    m_on = false;
}

} // namespace harkel
