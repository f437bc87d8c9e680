#pragma once

#include <QString>

class QPixmap;
class QWidget;

namespace harkel::test {

// Renders a widget (shown offscreen first if it is hidden) and saves it as
// "<name>.png" in $HARKEL_SCREENSHOT_DIR, or in "screenshots" under the
// build folder. Returns the file's path, or an empty text on failure.
QString SaveScreenshot(QWidget *widget, const QString &name);
// Saves a picture taken earlier (of a window that has closed since) the same way.
QString SaveScreenshot(const QPixmap &picture, const QString &name);

} // namespace harkel::test
