#pragma once

// The comma lists that report scripts give the parted exports and e-mails
// (first pages, folders, file names, addresses), read and checked before
// anything is written or sent.

#include <QString>
#include <QStringList>

namespace harkel {

// A comma list read with the comma as its only delimiter: blanks stay part
// of the items, a trailing comma adds a last empty item, and an item that
// begins with a double quote runs to its closing quote (a doubled quote
// inside stands for one) and may hold commas. When the first item is blank
// after trimming it is dropped; an empty text gives an empty list.
QStringList SplitCommaList(const QString &text);

// A first page as written: leading blanks, an optional sign and decimal
// digits, nothing after them. False when the text is not such a number.
bool ReadFirstPage(const QString &item, int &page);

// The index of the first item that is no first page, is not greater than
// the one before, or lies outside 1 … pageCount; -1 when all are good.
int FirstInvalidFirstPage(const QStringList &pages, int pageCount);

// The index of the first folder item that may not be used: a character not
// allowed in folder names (: * ? " < > | and control characters), a path
// from the root ("/x", "\x"), or a ".." component; -1 when all are good. "\"
// and "/" both separate folders; "." (the main folder itself) is allowed.
int FirstInvalidPath(const QStringList &paths);

// The index of the first file name that may not be used: blank, "." or
// "..", or holding \ / : * ? " < > | or a control character; -1 when all
// are good.
int FirstInvalidFileName(const QStringList &names);
bool IsValidFileName(const QString &name);

// The page range of part i: "first-next first - 1", or "first-" for the
// last part. The first pages must be valid.
QString PartPageRange(const QStringList &pages, int i);

// The folder list that puts every part into the main folder: "." and one
// "," per comma of the trimmed page list, one fewer when it starts with a
// comma.
QString DefaultPartsPath(const QString &pageList);

// The name with its extension (after the last dot of the name) replaced by
// the given one, which comes without its dot.
QString WithExtension(const QString &name, const QString &extension);

// A folder item with "\" read as "/", without a trailing separator.
QString FolderOf(const QString &item);

} // namespace harkel
