/*
 * Makes a sheet name a workbook accepts: whole surrogate pairs pass, refused units become '_',
 * then apostrophes are trimmed around the length cut and an empty result takes a default name.
 */
#include "xlsx/SheetName.h"

namespace harkel::xlsx {

QString CleanSheetName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        // A complete surrogate pair is copied as one character and skips the check below, so only
        // lone surrogates count as bad.
        if (QChar::isHighSurrogate(u) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            out += name.at(i);
            out += name.at(++i);
            continue;
        }
        // Besides the characters the sheet refuses, those that are no XML
        // characters: a surrogate without its pair, U+FFFE and U+FFFF.
        const bool bad = u < 0x20 || u == 0x7F || u == u'[' || u == u']' || u == u':' || u == u'*' || u == u'?' ||
                         u == u'/' || u == u'\\' || QChar::isSurrogate(u) || u == 0xFFFE || u == 0xFFFF;
        out += bad ? QChar(u'_') : QChar(u);
    }
    // Leading apostrophes go before the cut so they take up no length; trailing ones go after it,
    // because the cut can expose new ones.
    while (out.startsWith(QLatin1Char('\'')))
        out.remove(0, 1);
    if (out.size() > kMaxSheetNameLength) {
        int cut = kMaxSheetNameLength;
        // Example: when unit 31 is a high surrogate, only 30 units are kept so no half pair
        // remains.
        if (out.at(cut - 1).isHighSurrogate())
            --cut;
        out.truncate(cut);
    }
    while (out.endsWith(QLatin1Char('\'')))
        out.chop(1);
    // A name made only of apostrophes ends up empty and takes the default.
    if (out.isEmpty())
        out = QStringLiteral("Sheet1");
    return out;
}

} // namespace harkel::xlsx
