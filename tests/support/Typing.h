#pragma once

// Typing into a widget in tests.

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace harkel::test {

// Types a text as key presses that carry it, one character each, as a
// keyboard of any script does (a Persian one included).
inline void TypeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace harkel::test
