/*
 * Maps field type words to column types and converts between 1-based column numbers and their
 * spreadsheet letters.
 */
#include "xlsx/Columns.h"

namespace harkel::xlsx {

ColumnType ExportColumnTypeOf(const QString &typeWord)
{
    const QString w = typeWord.toLower();
    if (w == u"int64")
        return ColumnType::BigInt;
    if (w == u"real")
        return ColumnType::Float;
    if (w == u"currency")
        return ColumnType::Currency;
    if (w == u"boolean")
        return ColumnType::Boolean;
    return ColumnType::String;
}

QString ColumnLetters(int column)
{
    QString out;
    while (column > 0) {
        // Decrementing first makes each digit run 1..26 with no zero: 27 becomes 26, giving 'A'
        // and 1, then 0 gives 'A', so "AA"; 28 gives "AB".
        --column;
        out.prepend(QChar(u'A' + column % 26));
        column /= 26;
    }
    return out;
}

int ColumnNumber(QStringView letters)
{
    // A fourth letter always passes XFD, so longer texts are refused before n is built.
    if (letters.isEmpty() || letters.size() > 3)
        return 0;
    int n = 0;
    for (QChar c : letters) {
        const char16_t u = c.unicode();
        int digit;
        if (u >= u'A' && u <= u'Z')
            digit = u - u'A' + 1;
        else if (u >= u'a' && u <= u'z')
            digit = u - u'a' + 1;
        else
            return 0;
        n = n * 26 + digit;
    }
    // Example: "XFD" gives 24·676 + 6·26 + 4 = 16384, the last column accepted; "XFE" gives 16385
    // and so 0.
    return n <= kMaxColumns ? n : 0;
}

} // namespace harkel::xlsx
