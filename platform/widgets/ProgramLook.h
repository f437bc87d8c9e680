#pragma once

#include <QFont>

class QTranslator;

namespace harkel {

// The font every window of the program is drawn in: a Persian sans-serif face
// and size whose lines fit the row heights and column widths the forms give
// in pixels (a grid row of 19 pixels holds a line of it with room to spare).
QFont ProgramFont();

// Makes ProgramFont the application's font, which every window takes that
// names no face of its own; at start-up, before the first window.
void InstallProgramFont();

// Makes the application's style draw right-to-left buttons whole: a push
// button with an icon and a text shows the text just left of the icon, the
// two centred together (Qt's own drawing, under a right-to-left application,
// puts the text at the button's far left edge, cut off). At start-up, before
// the first window; calling it again changes nothing.
void InstallProgramStyle();

// Loads Qt's own Persian texts into the application, so that the dialogs and
// standard buttons Qt draws (open, save, folder, print; OK, Cancel) read
// Persian. Qt takes the translation's right-to-left direction for the
// application with it. Calling it again changes nothing. Returns the
// translator (the application owns it), nullptr when the translation is not
// installed (the texts stay English).
QTranslator *InstallQtTranslation();

} // namespace harkel
