/*
 * Saves widgets or earlier pictures as PNG files. The widget overload shows a hidden widget, waits
 * until it is exposed and hands its grab to the picture overload, which picks the folder, creates
 * it and writes the file.
 */
#include "Screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QWidget>

namespace harkel::test {

QString SaveScreenshot(QWidget *widget, const QString &name)
{
    if (!widget)
        return {};
    if (!widget->isVisible()) {
        widget->show();
        if (!QTest::qWaitForWindowExposed(widget))
            return {};
    }
    return SaveScreenshot(widget->grab(), name);
}

QString SaveScreenshot(const QPixmap &picture, const QString &name)
{
    QString dir = qEnvironmentVariable("HARKEL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(HARKEL_SCREENSHOT_DEFAULT_DIR);
    if (picture.isNull() || !QDir().mkpath(dir))
        return {};
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    return picture.save(path, "PNG") ? path : QString();
}

} // namespace harkel::test
