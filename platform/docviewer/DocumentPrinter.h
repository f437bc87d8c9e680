#pragma once

// Prints a document given as bytes (any kind the viewer shows): each page at
// its own size, placed at the top-left corner of a sheet of that size, in
// portrait or landscape as the page is taller or wider.

#include "docviewer/PdfLimits.h"

#include <QByteArray>
#include <QString>

class QPrinter;

namespace harkel::docviewer {

class DocumentPrinter {
public:
    // Turns each sheet to the orientation of its page (on by default).
    bool AutoRotate = true;
    // The job name the printer is given.
    QString JobName;
    // The limits a PDF's pages are drawn within.
    PdfLimits Limits;

    // Prints the pages named by PageText, "from-to" counted from 1 (pages
    // past the end are left out), or every page when it is empty. Each page
    // is read before any is printed. Throws LoadError for bytes that are not
    // a document or a page among them that cannot be read (nothing printed
    // then), std::invalid_argument for
    // an unreadable page text, std::runtime_error when the printer fails.
    // A printer with an output file is not written to itself: the file is
    // written whole or not at all (Error with the reason, the file left as
    // it was), and the printer prints again after a failure.
    void Print(const QByteArray &Bytes, QPrinter &UserPrinter, const QString &PageText) const;
};

} // namespace harkel::docviewer
