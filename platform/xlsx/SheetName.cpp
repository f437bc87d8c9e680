#include "xlsx/SheetName.h"

namespace harkel::xlsx {

QString CleanSheetName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool bad = u < 0x20 || u == 0x7F || u == u'[' || u == u']' || u == u':' || u == u'*' || u == u'?' ||
                         u == u'/' || u == u'\\';
        out += bad ? QLatin1Char('_') : c;
    }
    while (out.startsWith(QLatin1Char('\'')))
        out.remove(0, 1);
    if (out.size() > kMaxSheetNameLength) {
        int cut = kMaxSheetNameLength;
        if (out.at(cut - 1).isHighSurrogate())
            --cut;
        out.truncate(cut);
    }
    while (out.endsWith(QLatin1Char('\'')))
        out.chop(1);
    if (out.isEmpty())
        out = QStringLiteral("Sheet1");
    return out;
}

} // namespace harkel::xlsx
