/*
 * Implements the helpers shared by the standard controls: the replaceable warning beep, the error
 * for an AFAssign source of the wrong class, the quoted-list text used as a check-list value, and
 * two Variant comparisons.
 */
#include "OrvelAFStandardCommon.h"

#include "variant/Error.h"

#include <QApplication>

#include <algorithm>

namespace harkel {
namespace {

std::function<void()> &Beeper()
{
    // A function-local static, so it exists on first use; it stays empty until SetAFBeeper fills
    // it.
    static std::function<void()> beeper;
    return beeper;
}

} // namespace

void ThrowAssignSourceError(const QObject *Source, const char *className)
{
    const QString name = Source ? Source->objectName() : QString();
    throw Error(
        QStringLiteral("«%1» از نوع «%2» نیست و فهرستش را نمی‌توان رونوشت کرد")
            .arg(name, QString::fromLatin1(className)));
}

void AFBeep()
{
    if (Beeper())
        Beeper()();
    else
        QApplication::beep();
}

void SetAFBeeper(std::function<void()> beeper)
{
    Beeper() = std::move(beeper);
}

QString FormatQuotedList(QStringList texts)
{
    std::sort(texts.begin(), texts.end(), [](const QString &a, const QString &b) {
        const int order = QString::compare(a, b, Qt::CaseInsensitive);
        // Texts equal except for case fall back to code-unit order, so "A" always comes before
        // "a".
        return order != 0 ? order < 0 : a < b;
    });
    QString result;
    for (const QString &text : std::as_const(texts)) {
        if (!result.isEmpty())
            result += QLatin1Char(',');
        // "it's" becomes 'it''s'.
        result += QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    }
    return result;
}

QStringList ParseQuotedList(const QString &text)
{
    const QChar quote = QLatin1Char('\'');
    QStringList items;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) != quote) {
            ++i;
            continue;
        }
        QString item;
        bool closed = false;
        for (++i; i < text.size(); ++i) {
            if (text.at(i) != quote) {
                item += text.at(i);
            } else if (i + 1 < text.size() && text.at(i + 1) == quote) {
                item += quote;
                ++i;
            } else {
                closed = true;
                ++i;
                break;
            }
        }
        if (closed)
            items.append(item);
    }
    return items;
}

bool SameCode(const QString &code, const Variant &value)
{
    try {
        return VarSameValue(value, Variant(code));
    } catch (const VariantError &) {
        return false;
    }
}

bool IsEmptyText(const Variant &value)
{
    return value.isEmpty() || (IsStringVarType(value.type()) && value.toString().isEmpty());
}

} // namespace harkel
