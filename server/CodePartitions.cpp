/*
 * Computes digit positions for codes whose digits are split into consecutive levels, working only
 * from the list of level lengths. levelEnd's running sum underlies the code length, the first
 * indexes, a code's level and its ancestors. With lengths 1,1,2 the code length is 4, "1203" is at
 * level 3, and its ancestors are "1000" and "1200".
 */
#include "CodePartitions.h"

#include <QStringList>

namespace harkel::server {

std::optional<CodePartitions> CodePartitions::fromLens(const QString &lens)
{
    CodePartitions p;
    for (const QString &part : lens.split(QLatin1Char(','))) {
        bool ok = false;
        const int len = part.trimmed().toInt(&ok);
        // Each length is 1 to 18, so the digits of one level always fit a qint64.
        if (!ok || len < 1 || len > 18)
            return std::nullopt;
        p.m_lens.append(len);
    }
    if (p.m_lens.isEmpty())
        return std::nullopt;
    return p;
}

int CodePartitions::codeLength() const
{
    return levelEnd(levelCount());
}

int CodePartitions::levelEnd(int level) const
{
    int end = 0;
    // Levels past the last are clipped, so levelEnd(levelCount() + 1) equals codeLength().
    for (int i = 0; i < level && i < levelCount(); ++i)
        end += m_lens.at(i);
    return end;
}

QString CodePartitions::firstIndexesText() const
{
    QStringList out;
    for (int level = 1; level <= levelCount(); ++level)
        out << QString::number(levelEnd(level - 1) + 1);
    return out.join(QLatin1Char(','));
}

QString CodePartitions::lensText() const
{
    QStringList out;
    for (const int len : m_lens)
        out << QString::number(len);
    return out.join(QLatin1Char(','));
}

bool CodePartitions::isWellFormed(const QString &code) const
{
    if (code.size() != codeLength())
        return false;
    for (const QChar c : code) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

int CodePartitions::levelOf(const QString &code) const
{
    qsizetype significant = code.size();
    // Trailing zeros are dropped: "1200" keeps 2 significant digits and lands at level 2 because
    // levelEnd(2) = 2; "1000" lands at level 1.
    while (significant > 0 && code.at(significant - 1) == QLatin1Char('0'))
        --significant;
    if (significant == 0)
        return 0;
    for (int level = 1; level <= levelCount(); ++level) {
        if (levelEnd(level) >= significant)
            return level;
    }
    // Reached only when the code has more significant digits than the full length.
    return -1;
}

QString CodePartitions::ancestorAt(const QString &code, int level) const
{
    const int end = levelEnd(level);
    // A code no longer than the level's end is returned unchanged.
    if (code.size() <= end)
        return code;
    return code.left(end) + QString(code.size() - end, QLatin1Char('0'));
}

bool CodePartitions::isDescendant(const QString &code, const QString &ancestor) const
{
    const int level = levelOf(ancestor);
    // The ancestor must be above level 0 and not the code itself, and the code must be deeper;
    // with lengths 1,1,2, "1203" lies under "1200" and "1000" but not under "1300".
    return level > 0 && code != ancestor && levelOf(code) > level && ancestorAt(code, level) == ancestor;
}

} // namespace harkel::server
