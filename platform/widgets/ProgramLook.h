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

// Loads Qt's own Persian texts into the application, so that the dialogs and
// standard buttons Qt draws (open, save, folder, print; OK, Cancel) read
// Persian. Qt takes the translation's right-to-left direction for the
// application with it. Calling it again changes nothing. Returns the
// translator (the application owns it), nullptr when the translation is not
// installed (the texts stay English).
QTranslator *InstallQtTranslation();

} // namespace harkel
