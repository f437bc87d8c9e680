/*
 * Folds Persian letter variants and compares texts in single passes over UTF-16 code units,
 * rewrites typed digits as ASCII digits, and adds or strips directional isolates. NormalizeFarsi
 * writes into a buffer of the input's length and truncates it afterwards, since folding only
 * keeps, changes or drops units. SameFarsiText normalizes both sides before SameText's ASCII-only
 * case folding.
 */
#include "text/FarsiText.h"

namespace harkel {
namespace {

// Zero marks a dropped unit. No kept unit maps to it, and a U+0000 in the input takes the range
// shortcut and is kept.
constexpr char16_t kRemoved = 0;

// The folding of one UTF-16 code unit; kRemoved drops it.
constexpr char16_t FoldFarsi(char16_t c)
{
    switch (c) {
    case u'\u0020':
    case u'\u0640':
        return kRemoved;
    case u'\u06CC':
    case u'\u0626':
    case u'\u0621':
        return u'\u064A';
    case u'\u06A9':
        return u'\u0643';
    case u'\u0623':
    case u'\u0625':
    case u'\u0622':
        return u'\u0627';
    case u'\u0624':
        return u'\u0648';
    default:
        return c;
    }
}

constexpr char16_t FoldAsciiCase(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

} // namespace

QString NormalizeFarsi(const QString &text)
{
    const qsizetype n = text.size();
    // The output can only shrink, so n units are enough; Uninitialized skips filling units the
    // loop overwrites.
    QString out(n, Qt::Uninitialized);
    const char16_t *src = reinterpret_cast<const char16_t *>(text.constData());
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    qsizetype len = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i];
        // Everything the table touches is the blank or lies in U+0621..U+06CC.
        if (c != u' ' && (c < u'\u0621' || c > u'\u06CC')) {
            dst[len++] = c;
            continue;
        }
        const char16_t f = FoldFarsi(c);
        if (f != kRemoved)
            dst[len++] = f;
    }
    out.truncate(len);
    return out;
}

bool SameText(const QString &a, const QString &b)
{
    // Folding maps one unit to one unit, so texts of different lengths never match.
    if (a.size() != b.size())
        return false;
    const char16_t *pa = reinterpret_cast<const char16_t *>(a.constData());
    const char16_t *pb = reinterpret_cast<const char16_t *>(b.constData());
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (FoldAsciiCase(pa[i]) != FoldAsciiCase(pb[i]))
            return false;
    }
    return true;
}

bool SameFarsiText(const QString &a, const QString &b)
{
    return SameText(NormalizeFarsi(a), NormalizeFarsi(b));
}

QString LatinDigits(const QString &text)
{
    QString out = text;
    for (QChar &ch : out) {
        const char16_t c = ch.unicode();
        // Each digit block is contiguous, so the offset from its zero gives the ASCII digit:
        // U+06F7 becomes '7'.
        if (c >= u'\u06F0' && c <= u'\u06F9')
            ch = QChar(u'0' + (c - u'\u06F0'));
        else if (c >= u'\u0660' && c <= u'\u0669')
            ch = QChar(u'0' + (c - u'\u0660'));
        else if (c == u'\u066B')
            ch = QLatin1Char('.');
        else if (c == u'\u2212')
            ch = QLatin1Char('-');
    }
    return out;
}

QString LeftToRightIsolate(const QString &text)
{
    if (text.isEmpty())
        return text;
    return QChar(u'\u2066') + text + QChar(u'\u2069');
}

QString WithoutIsolates(const QString &text)
{
    QString out = text;
    out.removeIf([](QChar ch) { return ch.unicode() >= u'\u2066' && ch.unicode() <= u'\u2069'; });
    return out;
}

} // namespace harkel
