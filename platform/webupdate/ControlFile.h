#pragma once

#include "variant/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace harkel {

// Raised for anything that stops an update; the message is the Persian text
// for the user.
class UpdateError : public Error {
public:
    using Error::Error;
};

// One file of the update control file. The control file is UTF-8 INI text
// with one section per file:
//
//   [main]
//   Local=harkel                 ; the file, relative to the program folder
//   Version=1.4.0.2
//   URL=bin/harkel               ; relative to the control file's folder
//   Target=harkel                ; where it is written (default: Local)
//   Description=برنامه اصلی
//   Size=123456                  ; optional, bytes
//   SHA256=9f86d0...             ; optional, hexadecimal
//
// A version starting with "VersionOnName:" marks a package that carries its
// version in its file name; Local is then the name prefix and Target is
// required. Lines starting with ";" or "#" are comments.
struct UpdateEntry {
    QString section;
    QString local; // normalised, "/" separated, inside the program folder
    QString version;
    QString url;
    QString target; // normalised like local
    QString description;
    qint64 size = -1;  // -1: not given
    QByteArray sha256; // raw 32 bytes; empty: not given
};

// Parses and checks the whole control file; raises UpdateError naming the
// line for text that is not UTF-8, a malformed line, an unknown or repeated
// key, a missing key, a bad size or hash, or a path that leaves the program
// folder (absolute, with "..", with wildcards).
QList<UpdateEntry> ParseControlFile(const QByteArray &bytes);

// The path normalised to "/" separators when it stays inside the folder it
// is relative to: not empty, not absolute (no leading separator, no drive),
// no ".." part, no wildcard and no control character. Raises UpdateError
// otherwise.
QString ConfinedRelativePath(const QString &path);

} // namespace harkel
