#pragma once

class QWidget;

namespace harkel {

// Shows a top-level window (a dialog) centred on the window of Owner every
// time it is shown: its client area is centred on the owner window's and
// kept inside the available area of the owner's screen. The place is given
// before the window is mapped, so it appears there at once, the first time
// as later; should a window manager put it elsewhere when it maps it, it is
// moved back once. Calling it again only changes the owner. The window owns
// what this installs.
void CentreOnWindow(QWidget *Window, QWidget *Owner);

} // namespace harkel
