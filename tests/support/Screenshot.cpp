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
    QString dir = qEnvironmentVariable("HARKEL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(HARKEL_SCREENSHOT_DEFAULT_DIR);
    if (!QDir().mkpath(dir))
        return {};
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    return widget->grab().save(path, "PNG") ? path : QString();
}

} // namespace harkel::test
