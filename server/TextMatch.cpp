#include "TextMatch.h"

#include "text/FarsiText.h"

#include <vector>

namespace harkel::server {

namespace {

// Whether text matches pattern as a whole: '%' takes `percentMin` or more
// characters, '_' exactly one, every other pattern character itself. Only
// characters for which `wild` holds may stand for a wildcard.
template <typename Wild>
bool wholeMatch(const QString &text, const QString &pattern, int percentMin, Wild wild)
{
    const qsizetype n = text.size();
    // row[j]: the pattern so far matches text[0, j).
    std::vector<char> row(static_cast<size_t>(n + 1), 0);
    row[0] = 1;
    for (const QChar p : pattern) {
        std::vector<char> next(static_cast<size_t>(n + 1), 0);
        if (p == QLatin1Char('%')) {
            // next[j] when row[k] for some k <= j - percentMin with text[k, j) all wild.
            bool reachable = false;
            qsizetype runStart = 0; // first index of the current run of wild characters
            for (qsizetype j = 0; j <= n; ++j) {
                if (j > 0 && !wild(text[j - 1])) {
                    reachable = false;
                    runStart = j;
                }
                const qsizetype k = j - percentMin;
                if (k >= runStart && row[static_cast<size_t>(k)])
                    reachable = true;
                next[static_cast<size_t>(j)] = reachable ? 1 : 0;
            }
        } else {
            for (qsizetype j = 1; j <= n; ++j) {
                const QChar c = text[j - 1];
                const bool same = p == QLatin1Char('_') ? wild(c) : p == c;
                next[static_cast<size_t>(j)] = row[static_cast<size_t>(j - 1)] && same ? 1 : 0;
            }
        }
        row.swap(next);
    }
    return row[static_cast<size_t>(n)] != 0;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

QString foldedText(const QString &text)
{
    QString folded = NormalizeFarsi(text);
    for (QChar &c : folded) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return folded;
}

QString cleanCodeMask(const QString &mask)
{
    return LatinDigits(mask).trimmed();
}

bool isValidCodeMask(const QString &mask)
{
    if (mask.isEmpty())
        return false;
    for (const QChar c : mask) {
        if (!isDigit(c) && c != QLatin1Char('_') && c != QLatin1Char('%'))
            return false;
    }
    return true;
}

bool maskFitsLength(const QString &mask, int length)
{
    // Every character takes at least one digit; '%' may take more.
    return mask.contains(QLatin1Char('%')) ? mask.size() <= length : mask.size() == length;
}

bool codeMatchesMask(const QString &code, const QString &mask)
{
    return wholeMatch(code, mask, 1, isDigit);
}

bool titleMatchesPattern(const QString &title, const QString &pattern)
{
    return wholeMatch(foldedText(title), foldedText(pattern), 0, [](QChar) { return true; });
}

} // namespace harkel::server
