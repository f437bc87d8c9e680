#include "widgets/AdvEdit.h"

#include "text/FarsiText.h"
#include "variant/Error.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringView>
#include <QValidator>

#include <algorithm>
#include <utility>

namespace harkel {

namespace {

constexpr QChar kArabicThousands = QChar(0x066C);

// Latin digits, "." and "-" for what may be typed in their place, and ","
// for the Arabic thousands separator.
QString NormalizeTyped(const QString &text)
{
    QString out = LatinDigits(text);
    out.replace(kArabicThousands, QLatin1Char(','));
    return out;
}

// The text, in any of the digits, read as a number by Read(text, &ok): 0
// for an empty text. Throws harkel::Error with the message for a text that
// does not read.
template <typename Read>
auto ReadNumber(const QString &text, Read read, const QString &message)
{
    const QString plain = LatinDigits(text).trimmed();
    bool ok = plain.isEmpty();
    const auto value = ok ? decltype(read(plain, &ok))(0) : read(plain, &ok);
    if (!ok)
        throw Error(message.arg(text));
    return value;
}

// Whether the digits after a money text's point are zeros only (or none).
bool OnlyZeros(QStringView fraction)
{
    return std::all_of(fraction.begin(), fraction.end(), [](QChar c) { return c == u'0'; });
}

// The whole part of a money text grouped anew, the cursor kept after the
// same characters (group separators aside).
void Regroup(QString &input, int &pos)
{
    int kept = 0;
    for (int i = 0; i < pos && i < input.size(); ++i)
        if (input[i] != u',')
            ++kept;
    const qsizetype point = input.indexOf(u'.');
    const QString sign = input.startsWith(u'-') ? QStringLiteral("-") : QString();
    QString digits = input.mid(sign.size(), point < 0 ? -1 : point - sign.size());
    digits.remove(u',');
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += u',';
        grouped += digits[i];
    }
    input = sign + grouped + (point < 0 ? QString() : input.mid(point));
    pos = 0;
    while (pos < input.size() && kept > 0) {
        if (input[pos] != u',')
            --kept;
        ++pos;
    }
}

} // namespace

class TAdvEdit::Validator : public QValidator {
public:
    Validator(TAdvEditType type, QObject *parent) : QValidator(parent), FType(type) {}

    State validate(QString &input, int &pos) const override
    {
        FRefusedFraction.clear();
        input = NormalizeTyped(input);
        switch (FType) {
        case TAdvEditType::etNumeric:
            return Numeric(input);
        case TAdvEditType::etFloat:
            return Float(input);
        case TAdvEditType::etMoney:
            return Money(input, pos);
        case TAdvEditType::etString:
            break;
        }
        return Acceptable;
    }

    // A money text whose fraction is zeros only loses it (a point alone
    // stands for 0); nothing else changes.
    void fixup(QString &input) const override
    {
        if (FType != TAdvEditType::etMoney)
            return;
        input = NormalizeTyped(input);
        const qsizetype point = input.indexOf(u'.');
        if (point < 0 || !OnlyZeros(QStringView(input).mid(point + 1)))
            return;
        input.truncate(point);
        if (input.isEmpty() || input == u"-")
            input = QStringLiteral("0");
        int pos = 0;
        Regroup(input, pos);
    }

    // The money text last refused for its fraction, taken once.
    QString TakeRefusedFraction() { return std::exchange(FRefusedFraction, QString()); }

private:
    static bool Unfinished(const QString &input) { return input.isEmpty() || input == u"-"; }

    static State Numeric(const QString &input)
    {
        static const QRegularExpression shape(QStringLiteral("^-?[0-9]*$"));
        if (!shape.match(input).hasMatch())
            return Invalid;
        if (Unfinished(input))
            return Intermediate;
        bool ok = false;
        input.toInt(&ok);
        return ok ? Acceptable : Invalid;
    }

    static State Float(const QString &input)
    {
        static const QRegularExpression shape(QStringLiteral("^-?[0-9]*\\.?[0-9]*$"));
        if (!shape.match(input).hasMatch())
            return Invalid;
        if (Unfinished(input) || input == u"." || input == u"-.")
            return Intermediate;
        bool ok = false;
        input.toDouble(&ok);
        return ok ? Acceptable : Invalid;
    }

    // A whole amount; a point followed by zeros only is Intermediate, so
    // that the edit drops them (fixup) when it is left.
    State Money(QString &input, int &pos) const
    {
        static const QRegularExpression shape(QStringLiteral("^-?[0-9,]*(\\.[0-9]*)?$"));
        if (!shape.match(input).hasMatch())
            return Invalid;
        const qsizetype point = input.indexOf(u'.');
        if (point >= 0 && !OnlyZeros(QStringView(input).mid(point + 1))) {
            FRefusedFraction = input;
            return Invalid;
        }
        Regroup(input, pos);
        qint64 amount = 0;
        if (Unfinished(input) || input.startsWith(u'.') || input.startsWith(QLatin1String("-.")))
            return Intermediate;
        if (!ReadMoneyText(input, amount))
            return Invalid;
        return point < 0 ? Acceptable : Intermediate;
    }

    TAdvEditType FType;
    mutable QString FRefusedFraction;
};

QString MoneyText(qint64 amount)
{
    int pos = 0;
    QString text = QString::number(amount);
    Regroup(text, pos);
    return text;
}

bool ReadMoneyText(const QString &text, qint64 &amount)
{
    static const QRegularExpression shape(QStringLiteral("^([-+]?)([0-9]+)(\\.[0-9]*)?$"));
    QString plain = NormalizeTyped(text).trimmed();
    plain.remove(u',');
    const QRegularExpressionMatch m = shape.match(plain);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    const qint64 whole = m.captured(2).toLongLong(&ok);
    if (!ok || whole > kMaxMoney)
        return false;
    amount = m.captured(1) == u"-" ? -whole : whole;
    return true;
}

TAdvEdit::TAdvEdit(QWidget *parent) : QLineEdit(parent)
{
    SetEditType(TAdvEditType::etString);
    // The edit refuses a key or paste right after its validator's verdict.
    connect(this, &QLineEdit::inputRejected, this, [this] {
        if (!FValidator)
            return;
        if (const QString refused = FValidator->TakeRefusedFraction(); !refused.isEmpty())
            emit FractionRefused(refused);
    });
}

void TAdvEdit::SetEditType(TAdvEditType type)
{
    FEditType = type;
    QValidator *old = const_cast<QValidator *>(validator());
    FValidator = type == TAdvEditType::etString ? nullptr : new Validator(type, this);
    setValidator(FValidator);
    delete old;
}

int TAdvEdit::IntValue() const
{
    return ReadNumber(
        text(), [](const QString &plain, bool *ok) { return plain.toInt(ok); }, QStringLiteral("«%1» عدد صحیح نیست."));
}

void TAdvEdit::SetIntValue(int value)
{
    setText(QString::number(value));
}

double TAdvEdit::FloatValue() const
{
    return ReadNumber(
        text(), [](const QString &plain, bool *ok) { return plain.toDouble(ok); }, QStringLiteral("«%1» عدد نیست."));
}

void TAdvEdit::SetFloatValue(double value)
{
    setText(QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest));
}

} // namespace harkel
