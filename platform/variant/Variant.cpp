/*
 * Converts Variant values between types and gives their text and equality, throwing VariantError
 * of kind TypeCast or Overflow with a Persian message that names the value by toString().
 * Convert() screens the target and the null and empty cases, then hands over to one routine per
 * target kind. Every text source first goes through NumberChars, so Persian digits and a leading
 * "+" are read, and then through the parser that suits the target: ParseWideInt for integers,
 * ParseCurrencyExact for currency, ParseFloat for the others. Integer targets collect sign and
 * magnitude in a WideInt and make one range check against RangeOf.
 */
#include "variant/Variant.h"

#include "text/FarsiText.h"
#include "variant/Money.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace harkel {
namespace {

// An integer of either sign and up to 64 bits of magnitude, so that both the
// signed and the unsigned 64-bit ranges can be checked without overflow.
struct WideInt {
    bool negative = false;
    quint64 magnitude = 0;

    // The negation is done in unsigned arithmetic, so qint64's minimum gives magnitude 2^63
    // without signed overflow.
    static WideInt of(qint64 v) { return {v < 0, v < 0 ? quint64(0) - quint64(v) : quint64(v)}; }
};

struct IntRange {
    qint64 min;
    // Unsigned so that varUInt64's upper bound, past qint64, can be stated.
    quint64 max;
};

IntRange RangeOf(TVarType type)
{
    switch (type) {
    case varShortInt:
        return {-128, 127};
    case varByte:
        return {0, 255};
    case varSmallint:
        return {-32768, 32767};
    case varWord:
        return {0, 65535};
    case varInteger:
        return {std::numeric_limits<qint32>::min(), quint64(std::numeric_limits<qint32>::max())};
    case varLongWord:
        return {0, std::numeric_limits<quint32>::max()};
    case varUInt64:
        return {0, std::numeric_limits<quint64>::max()};
    // Any other type gets the full qint64 range.
    default: // varInt64
        return {std::numeric_limits<qint64>::min(), quint64(std::numeric_limits<qint64>::max())};
    }
}

bool Fits(WideInt v, IntRange r)
{
    if (!v.negative)
        return v.magnitude <= r.max;
    // Zero of either sign, for example "-0" from ParseWideInt, fits every range, even an unsigned
    // one.
    if (v.magnitude == 0)
        return true;
    if (r.min >= 0)
        return false;
    // The negated minimum is taken in unsigned arithmetic: varShortInt's -128 gives 128, and
    // qint64's minimum gives 2^63.
    return v.magnitude <= quint64(0) - quint64(r.min);
}

// Round half to even, as money and integer conversions of doubles do.
double RoundHalfEven(double d)
{
    return std::nearbyint(d); // the default rounding mode is to nearest, ties to even
}

QString Quoted(const QString &text)
{
    return QStringLiteral("«%1»").arg(text);
}

[[noreturn]] void ThrowCast(const Variant &from, TVarType to)
{
    // A null value has empty text, so it gets its own message instead of an empty quoted figure.
    if (from.isNull())
        throw VariantError(VariantError::Kind::TypeCast,
                           QStringLiteral("مقدار تهی (Null) به نوع %1 قابل تبدیل نیست").arg(VarTypeDisplayName(to)));
    throw VariantError(
        VariantError::Kind::TypeCast,
        QStringLiteral("مقدار %1 به نوع %2 قابل تبدیل نیست").arg(Quoted(from.toString()), VarTypeDisplayName(to)));
}

[[noreturn]] void ThrowOverflow(const QString &valueText, TVarType to)
{
    throw VariantError(
        VariantError::Kind::Overflow,
        QStringLiteral("مقدار %1 بیرون از محدوده نوع %2 است").arg(Quoted(valueText), VarTypeDisplayName(to)));
}

// The text of a number as std::from_chars wants it: Latin digits, no blanks
// around it and no leading "+". Empty when the text cannot be a number.
std::string NumberChars(const QString &text)
{
    QString t = LatinDigits(text).trimmed();
    // Only one leading plus is dropped: "+۱۲" becomes "12", while "++5" and "+-5" give empty text
    // and read as no number.
    if (t.startsWith(QLatin1Char('+'))) {
        t.remove(0, 1);
        if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-')))
            return {};
    }
    return t.toStdString();
}

enum class NumberRead { Ok, NotNumber, Overflow };

// A decimal number with optional fraction and exponent. A magnitude too small
// for the type reads as 0; one too large is an overflow.
template <typename Float>
NumberRead ParseFloat(const QString &text, Float &out)
{
    const std::string s = NumberChars(text);
    if (s.empty())
        return NumberRead::NotNumber;
    const char *end = s.data() + s.size();
    // from_chars takes both fixed and exponent forms but no leading "+", which is why NumberChars
    // drops it first.
    const auto [ptr, ec] = std::from_chars(s.data(), end, out, std::chars_format::general);
    if (ptr != end)
        return NumberRead::NotNumber;
    if (ec == std::errc::result_out_of_range) {
        const std::size_t e = s.find_first_of("eE");
        // An out-of-range result counts as underflow when a negative exponent follows the "e"
        // ("1e-400"), or, without an exponent, when the integer part is only zeros and a minus.
        // "1e400" is an overflow.
        const bool tiny =
            e != std::string::npos ? (e + 1 < s.size() && s[e + 1] == '-') : s.find_first_not_of("-0") == s.find('.');
        if (!tiny)
            return NumberRead::Overflow;
        out = 0;
        return NumberRead::Ok;
    }
    if (ec != std::errc() || !std::isfinite(out)) // "inf" and "nan" are not numbers here
        return NumberRead::NotNumber;
    return NumberRead::Ok;
}

NumberRead ParseWideInt(const QString &text, WideInt &out)
{
    std::string s = NumberChars(text);
    // A whole number written with a zero fraction ("5.00") is still exact.
    const std::size_t dot = s.find('.');
    // A fraction of zeros only is cut off, so "5.00" and "5." read as 5. "5.10" keeps its dot and
    // fails as NotNumber at the from_chars check below.
    if (dot != std::string::npos && dot + 1 <= s.size() && s.find_first_not_of('0', dot + 1) == std::string::npos)
        s.erase(dot);
    if (s.empty())
        return NumberRead::NotNumber;
    const bool negative = s.front() == '-';
    const char *begin = s.data() + (negative ? 1 : 0);
    const char *end = s.data() + s.size();
    // A digit must follow the optional sign, so "-" alone and "--5" are NotNumber.
    if (begin == end || *begin < '0' || *begin > '9')
        return NumberRead::NotNumber;
    quint64 magnitude = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, magnitude);
    if (ptr != end)
        return NumberRead::NotNumber;
    // Only magnitudes past 2^64-1 overflow here; the target type's own range is checked later by
    // Fits.
    if (ec == std::errc::result_out_of_range)
        return NumberRead::Overflow;
    out = {negative, magnitude};
    return NumberRead::Ok;
}

// A decimal text read exactly to four places, the fifth deciding the
// rounding (half away from zero). False when the text is not such a number
// (an exponent, for one) or does not fit.
bool ParseCurrencyExact(const QString &text, qint64 &scaled, bool &overflow)
{
    overflow = false;
    const std::string s = NumberChars(text);
    if (s.find_first_of("eE") != std::string::npos)
        return false; // exponent forms go through a double
    std::size_t i = 0;
    const bool negative = i < s.size() && s[i] == '-';
    if (negative)
        ++i;
    quint64 whole = 0;
    std::size_t digits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
        // Stops the whole part before multiplying by 10 once it is past a tenth of kMaxMoney+1, so
        // that whole*10 never wraps. The exact limit is checked below.
        if (whole > (quint64(kMaxMoney) + 1) / 10) {
            overflow = true;
            return false;
        }
        whole = whole * 10 + quint64(s[i] - '0');
    }
    qint64 fraction = 0;
    int places = 0;
    bool roundUp = false;
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
            // Four places are kept, the fifth digit sets the rounding and later ones are ignored:
            // "1.23455" gives 12345 plus one, which is 12346, and "-1.23455" gives -12346.
            if (places < 4) {
                fraction = fraction * 10 + (s[i] - '0');
                ++places;
            } else if (places == 4) {
                roundUp = s[i] >= '5';
                ++places;
            }
        }
    }
    // The digits are counted over both parts, so ".5" reads as 0.5, while "-", "." or trailing
    // text fail.
    if (digits == 0 || i != s.size())
        return false;
    // Pads to four places: "1.5" gives fraction 5000.
    for (; places < 4; ++places)
        fraction *= 10;
    // |value| may reach kMaxMoney * 10000 + 5807 (the 64-bit limit).
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    // Checked before the multiply so that whole * kScale cannot wrap.
    if (whole > limit / Currency::kScale) {
        overflow = true;
        return false;
    }
    quint64 magnitude = whole * Currency::kScale + quint64(fraction) + (roundUp ? 1 : 0);
    if (magnitude > limit) {
        overflow = true;
        return false;
    }
    // The negation is done in unsigned arithmetic so that a magnitude of 2^63 gives qint64's
    // minimum.
    scaled = negative ? qint64(quint64(0) - magnitude) : qint64(magnitude);
    return true;
}

QString DoubleText(double d, bool single)
{
    char buf[64];
    // to_chars gives the shortest text that reads back. A single is printed as a float so that
    // 0.1f shows "0.1" rather than the long digits of its double widening.
    const auto r = single ? std::to_chars(buf, buf + sizeof buf, float(d)) : std::to_chars(buf, buf + sizeof buf, d);
    return QString::fromLatin1(buf, r.ptr - buf);
}

} // namespace

// The types Convert accepts as a target; any other target is refused with TypeCast.
bool IsKnownVarType(TVarType t)
{
    switch (t) {
    case varEmpty:
    case varNull:
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
    case varOleStr:
    case varBoolean:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
    case varString:
    case varUString:
        return true;
    default:
        return false;
    }
}

bool IsIntegerVarType(TVarType t)
{
    // Every code from varShortInt through varUInt64, plus varSmallint and varInteger, counts as an
    // integer type.
    return t == varSmallint || t == varInteger || (t >= varShortInt && t <= varUInt64);
}

bool IsStringVarType(TVarType t)
{
    return t == varOleStr || t == varString || t == varUString;
}

// The Persian name of a type that the conversion messages use.
QString VarTypeDisplayName(TVarType t)
{
    if (IsIntegerVarType(t))
        return QStringLiteral("عدد صحیح");
    if (IsStringVarType(t))
        return QStringLiteral("متن");
    switch (t) {
    case varEmpty:
        return QStringLiteral("خالی");
    case varNull:
        return QStringLiteral("تهی");
    case varSingle:
    case varDouble:
        return QStringLiteral("عدد اعشاری");
    case varCurrency:
        return QStringLiteral("مبلغ");
    case varDate:
        return QStringLiteral("تاریخ");
    case varBoolean:
        return QStringLiteral("منطقی");
    default:
        return QStringLiteral("ناشناخته (%1)").arg(t);
    }
}

Currency Currency::fromInteger(qint64 whole)
{
    // The range is checked before the multiply, so whole * kScale cannot overflow.
    if (!FitsMoney(whole))
        ThrowOverflow(QString::number(whole), varCurrency);
    return fromScaled(whole * kScale);
}

Currency Currency::fromDouble(double value)
{
    // Above 2^53 / 10000 the product value * 10000 is itself rounded (to a
    // multiple of up to 1024 near the limit), so the whole part and the
    // fraction (both exact as doubles) are scaled apart.
    const double whole = std::trunc(value);
    // 2^63 / 10000 bounds the whole part: past it nothing fits.
    if (!std::isfinite(value) || std::fabs(whole) > double(kMaxMoney))
        ThrowOverflow(Variant(value).toString(), varCurrency);
    // Rounded to the nearest ten-thousandth, halves away from zero. It may reach ±10000, for
    // example at 0.99996, and is then simply added.
    const qint64 fraction = std::llround((value - whole) * double(kScale));
    qint64 scaled = 0;
    // At the edge the sum can still pass 64 bits: whole equal to kMaxMoney with a fraction above
    // 5807 overflows.
    if (qAddOverflow(qint64(whole) * kScale, fraction, &scaled))
        ThrowOverflow(Variant(value).toString(), varCurrency);
    return fromScaled(scaled);
}

QString Currency::toString() const
{
    const bool negative = scaled < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(scaled) : quint64(scaled);
    // Works on the magnitude in unsigned arithmetic so that the most negative value prints
    // correctly.
    QString text = QString::number(magnitude / kScale);
    quint64 fraction = magnitude % kScale;
    if (fraction != 0) {
        // The fraction is padded to four digits and its trailing zeros are dropped: scaled 12500
        // gives "1.25" and -5 gives "-0.0005".
        QString f = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        text += QLatin1Char('.') + f;
    }
    return negative ? QLatin1Char('-') + text : text;
}

// The conversions, kept apart from the value's interface.
class VariantConverter {
public:
    static Variant Convert(const Variant &v, TVarType to)
    {
        if (!IsKnownVarType(to))
            throw VariantError(VariantError::Kind::TypeCast,
                               QStringLiteral("نوع داده %1 پشتیبانی نمی‌شود").arg(to));
        // The same type returns the value unchanged, null included. Empty and null targets always
        // succeed, a null source fails for every other target, and an empty source reads below as
        // zero or empty text.
        if (to == v.m_type)
            return v;
        if (to == varEmpty)
            return Variant();
        if (to == varNull)
            return Variant::null();
        if (v.isNull())
            ThrowCast(v, to);
        if (IsIntegerVarType(to))
            return ToInteger(v, to);
        if (IsStringVarType(to)) {
            // Any source becomes its toString() text, retagged as the requested string type.
            Variant r(v.toString());
            r.m_type = to;
            return r;
        }
        switch (to) {
        case varSingle:
        case varDouble:
            return ToFloat(v, to);
        case varCurrency:
            return Variant(ToCurrency(v));
        case varDate:
            return Variant::fromDateTime(ToDate(v));
        default: // varBoolean
            return Variant(ToBool(v));
        }
    }

private:
    static Variant ToInteger(const Variant &v, TVarType to)
    {
        WideInt w;
        if (v.isEmpty()) {
            w = {};
        } else if (v.m_type == varUInt64) {
            // Kept as a magnitude because m_u may exceed qint64.
            w = {false, v.m_u};
        } else if (IsIntegerVarType(v.m_type)) {
            w = WideInt::of(v.m_i);
        } else if (v.m_type == varBoolean) {
            w = {false, v.m_b ? 1u : 0u};
        } else if (v.m_type == varCurrency) {
            // Whole units, half to even, in integer arithmetic.
            const qint64 q = v.m_i / Currency::kScale;
            // q truncates toward zero and r takes m_i's sign. 2.5 stays 2, 3.5 becomes 4, -2.5
            // stays -2 and -3.5 becomes -4, because (q & 1) also spots odd negatives.
            const qint64 r = v.m_i % Currency::kScale;
            qint64 whole = q;
            const qint64 half = Currency::kScale / 2;
            if (r > half || (r == half && (q & 1)))
                ++whole;
            else if (r < -half || (r == -half && (q & 1)))
                --whole;
            w = WideInt::of(whole);
        } else if (IsStringVarType(v.m_type)) {
            const NumberRead read = ParseWideInt(v.m_text, w);
            // Past a 64-bit magnitude is an overflow; fractions and other text fall through to the
            // double reading below.
            if (read == NumberRead::Overflow)
                ThrowOverflow(v.toString(), to);
            if (read == NumberRead::NotNumber) {
                // An exponent form ("1e3") reads when its value is a whole
                // number that a double holds exactly; a real fraction never
                // rounds silently.
                double d = 0;
                const NumberRead asDouble = ParseFloat(v.m_text, d);
                if (asDouble == NumberRead::Overflow)
                    ThrowOverflow(v.toString(), to);
                // 9007199254740992 is 2^53, past which a double no longer holds every whole
                // number, so "1e16" is refused while "1e15" reads. "1.5" fails as not whole.
                if (asDouble != NumberRead::Ok || d != std::trunc(d) || std::fabs(d) > 9007199254740992.0)
                    ThrowCast(v, to);
                w = FromDouble(d, v, to);
            }
        } else { // single, double, date
            // Doubles and dates round half to even before the range check: 2.5 gives 2, and a date
            // of 45000.75 gives 45001.
            w = FromDouble(RoundHalfEven(v.m_d), v, to);
        }
        const IntRange range = RangeOf(to);
        if (!Fits(w, range))
            ThrowOverflow(v.toString(), to);
        Variant r;
        r.m_type = to;
        // varUInt64 keeps the magnitude in m_u; the other types store the signed value, negated in
        // unsigned arithmetic.
        if (to == varUInt64)
            r.m_u = w.magnitude;
        else
            r.m_i = w.negative ? qint64(quint64(0) - w.magnitude) : qint64(w.magnitude);
        return r;
    }

    static WideInt FromDouble(double d, const Variant &v, TVarType to)
    {
        constexpr double k2p64 = 18446744073709551616.0;
        // Below 2^64 the conversion to quint64 is defined; the target's own range is left to Fits.
        if (!std::isfinite(d) || std::fabs(d) >= k2p64)
            ThrowOverflow(v.toString(), to);
        return {d < 0, quint64(std::fabs(d))};
    }

    // The double of any source, with text errors naming the target. Dates, singles and doubles
    // give m_d as it is.
    static double NumberOf(const Variant &v, TVarType to)
    {
        if (v.isEmpty())
            return 0;
        if (v.m_type == varUInt64)
            return double(v.m_u);
        if (IsIntegerVarType(v.m_type))
            return double(v.m_i);
        if (v.m_type == varBoolean)
            return v.m_b ? 1 : 0;
        if (v.m_type == varCurrency)
            return Currency::fromScaled(v.m_i).toDouble();
        if (IsStringVarType(v.m_type)) {
            double d = 0;
            const NumberRead read = ParseFloat(v.m_text, d);
            if (read == NumberRead::Overflow)
                ThrowOverflow(v.toString(), to);
            if (read != NumberRead::Ok)
                ThrowCast(v, to);
            return d;
        }
        return v.m_d;
    }

    static Variant ToFloat(const Variant &v, TVarType to)
    {
        if (to == varSingle && IsStringVarType(v.m_type)) {
            // Read straight into a float: through a double it would round twice.
            float f = 0;
            const NumberRead read = ParseFloat(v.m_text, f);
            if (read == NumberRead::Overflow)
                ThrowOverflow(v.toString(), to);
            if (read != NumberRead::Ok)
                ThrowCast(v, to);
            Variant r;
            r.m_type = to;
            r.m_d = double(f);
            return r;
        }
        const double d = NumberOf(v, to);
        if (!std::isfinite(d))
            ThrowOverflow(v.toString(), to);
        Variant r;
        r.m_type = to;
        if (to == varSingle) {
            // Past the float range is an overflow. Otherwise the value is stored as the double of
            // the rounded float, so later reads see single precision.
            if (std::fabs(d) > double(std::numeric_limits<float>::max()))
                ThrowOverflow(v.toString(), to);
            r.m_d = double(float(d));
        } else {
            r.m_d = d;
        }
        return r;
    }

    static Currency ToCurrency(const Variant &v)
    {
        if (v.isEmpty())
            return {};
        if (v.m_type == varUInt64) {
            // Checked before the cast to qint64, where a large m_u would turn negative.
            if (v.m_u > quint64(kMaxMoney))
                ThrowOverflow(v.toString(), varCurrency);
            return Currency::fromInteger(qint64(v.m_u));
        }
        if (IsIntegerVarType(v.m_type))
            return Currency::fromInteger(v.m_i);
        if (v.m_type == varBoolean)
            return Currency::fromInteger(v.m_b ? 1 : 0);
        if (IsStringVarType(v.m_type)) {
            qint64 scaled;
            bool overflow;
            // Plain decimal text is read exactly. Exponent forms and text that is no number go on
            // through NumberOf and fromDouble, where non-numbers throw TypeCast.
            if (ParseCurrencyExact(v.m_text, scaled, overflow))
                return Currency::fromScaled(scaled);
            if (overflow)
                ThrowOverflow(v.toString(), varCurrency);
        }
        return Currency::fromDouble(NumberOf(v, varCurrency));
    }

    static TDateTime ToDate(const Variant &v)
    {
        if (v.m_type == varBoolean)
            ThrowCast(v, varDate);
        double d = 0;
        if (IsStringVarType(v.m_type)) {
            // Text is tried first as a day count and then as date text. TryParseDateTimeText
            // writes d only when it succeeds.
            const NumberRead read = ParseFloat(v.m_text, d);
            if (read == NumberRead::Overflow)
                ThrowOverflow(v.toString(), varDate);
            if (read != NumberRead::Ok && !TryParseDateTimeText(v.m_text, d))
                ThrowCast(v, varDate);
        } else {
            d = NumberOf(v, varDate);
        }
        // Every source, numbers included, must land within 0001..9999.
        if (!IsDateTimeInRange(d))
            ThrowOverflow(v.toString(), varDate);
        return d;
    }

    static bool ToBool(const Variant &v)
    {
        if (v.m_type == varDate)
            ThrowCast(v, varBoolean);
        if (IsStringVarType(v.m_type)) {
            const QString t = v.m_text.trimmed();
            // "true" and "false" match in any ASCII case after trimming, so toString's "True"
            // reads back. Other text is read as a number, and "abc" throws TypeCast.
            if (SameText(t, QStringLiteral("true")))
                return true;
            if (SameText(t, QStringLiteral("false")))
                return false;
        }
        // A currency is true for any nonzero scaled value, even 0.0001.
        if (v.m_type == varCurrency)
            return v.m_i != 0;
        if (v.m_type == varUInt64)
            return v.m_u != 0;
        if (IsIntegerVarType(v.m_type))
            return v.m_i != 0;
        return NumberOf(v, varBoolean) != 0;
    }
};

Variant Variant::null()
{
    Variant v;
    v.m_type = varNull;
    return v;
}

Variant Variant::fromDateTime(TDateTime value)
{
    // The range check applies even to values that never passed through a conversion.
    if (!IsDateTimeInRange(value))
        ThrowOverflow(QString::number(value), varDate);
    Variant v;
    v.m_type = varDate;
    v.m_d = value;
    return v;
}

Variant Variant::fromInteger(qint64 value, TVarType type)
{
    if (!IsIntegerVarType(type))
        throw VariantError(VariantError::Kind::TypeCast,
                           QStringLiteral("نوع %1 عدد صحیح نیست").arg(VarTypeDisplayName(type)));
    // Built as varInt64 and then converted, so ToInteger's range check applies: 300 as varByte
    // throws Overflow.
    return Variant(value).asType(type);
}

Variant Variant::asType(TVarType type) const
{
    return VariantConverter::Convert(*this, type);
}

QString Variant::toString() const
{
    switch (m_type) {
    case varEmpty:
    case varNull:
        // Empty and null both give empty text.
        return {};
    case varUInt64:
        return QString::number(m_u);
    case varSingle:
        return DoubleText(m_d, true);
    case varDouble:
        return DoubleText(m_d, false);
    case varCurrency:
        return Currency::fromScaled(m_i).toString();
    case varDate:
        return DateTimeToText(m_d);
    case varBoolean:
        return m_b ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return IsStringVarType(m_type) ? m_text : QString::number(m_i);
    }
}

bool operator==(const Variant &a, const Variant &b)
{
    if (a.m_type != b.m_type)
        return false;
    switch (a.m_type) {
    case varEmpty:
    case varNull:
        return true;
    case varUInt64:
        return a.m_u == b.m_u;
    case varSingle:
    case varDouble:
    case varDate:
        // NaN counts as equal to NaN, so a value equals its copy. Values of different types are
        // never equal, not even integer 1 and double 1.
        return a.m_d == b.m_d || (std::isnan(a.m_d) && std::isnan(b.m_d));
    case varBoolean:
        return a.m_b == b.m_b;
    default:
        return IsStringVarType(a.m_type) ? a.m_text == b.m_text : a.m_i == b.m_i;
    }
}

bool VarSameValue(const Variant &a, const Variant &b)
{
    if (a.isEmptyOrNull() || b.isEmptyOrNull())
        return a.type() == b.type();
    // b is converted to a's type, which may throw VariantError. Integer 5 and text "5.00" compare
    // equal, since ParseWideInt drops the zero fraction.
    return a == b.asType(a.type());
}

} // namespace harkel
