/*
 * Cuts text to a length plus an ellipsis, stepping back so a surrogate pair is never split.
 */
#include "text/Shortened.h"

namespace harkel {

QString Shortened(const QString &text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    qsizetype keep = qMax<qsizetype>(0, length);
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

} // namespace harkel
