#pragma once

// The small panel a tree page shows while it fills its tree: a caption over
// a progress bar, hidden until the filling starts.

#include <QString>

class QProgressBar;
class QWidget;

namespace harkel {

// Makes the hidden panel "pnlProgress" on Parent with the bar "pbTree".
QWidget *NewLoadingPanel(QWidget *Parent, const QString &Caption, QProgressBar *&Bar);

} // namespace harkel
