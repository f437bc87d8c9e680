#pragma once

class QWidget;

namespace harkel {

// Shows a top-level window (a dialog) centred on the window of Owner every
// time it is shown: its client area is centred on the owner window's and
// kept inside the available area of the owner's screen. The place is given
// before the window is mapped, so it appears there at once, the first time
// as later; should a window manager put it elsewhere when it maps it, it is
// moved back once. Calling it again (or CentreOnScreen) only changes where
// it is centred. The window owns what this installs.
void CentreOnWindow(QWidget *Window, QWidget *Owner);
// The same on the screen the window stands on: its client area centred on
// the whole screen and kept inside the screen's available area.
void CentreOnScreen(QWidget *Window);

} // namespace harkel
