#pragma once

#include "variant/DateTime.h"
#include "variant/Error.h"

#include <QString>
#include <QtGlobal>
#include <QtNumeric>

#include <concepts>
#include <cstdint>

namespace harkel {

// Variant type codes. They travel on the wire (the FieldType of document
// fields) and in stored files, so the numbers are fixed.
using TVarType = std::uint16_t;
inline constexpr TVarType varEmpty = 0;
inline constexpr TVarType varNull = 1;
inline constexpr TVarType varSmallint = 2; // 16-bit signed
inline constexpr TVarType varInteger = 3;  // 32-bit signed
inline constexpr TVarType varSingle = 4;   // float
inline constexpr TVarType varDouble = 5;
inline constexpr TVarType varCurrency = 6; // 64-bit integer x 10000
inline constexpr TVarType varDate = 7;     // TDateTime
inline constexpr TVarType varOleStr = 8;   // text
inline constexpr TVarType varBoolean = 11;
inline constexpr TVarType varShortInt = 16; // 8-bit signed
inline constexpr TVarType varByte = 17;     // 8-bit unsigned
inline constexpr TVarType varWord = 18;     // 16-bit unsigned
inline constexpr TVarType varLongWord = 19; // 32-bit unsigned
inline constexpr TVarType varInt64 = 20;
inline constexpr TVarType varUInt64 = 21;
inline constexpr TVarType varString = 256;  // text
inline constexpr TVarType varUString = 258; // text
// The array and by-reference flags live above these twelve bits.
inline constexpr TVarType varTypeMask = 0x0FFF;

bool IsKnownVarType(TVarType type);
bool IsIntegerVarType(TVarType type);
bool IsStringVarType(TVarType type);

// The integer kinds that make an integer variant; character types are left
// out so that a character never turns silently into a number.
template <typename T>
concept VariantInteger =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
    !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

// A money amount: a 64-bit integer counting ten-thousandths.
struct Currency {
    static constexpr qint64 kScale = 10000;
    qint64 scaled = 0;

    static constexpr Currency fromScaled(qint64 v) { return Currency{v}; }
    static Currency fromInteger(qint64 whole); // throws VariantError on overflow
    // The double's own value to four places (half away from zero); its whole
    // part is taken exactly, never through a rounded product. Throws
    // VariantError (Overflow) for a value outside the range or not a number.
    static Currency fromDouble(double value);
    double toDouble() const { return double(scaled) / double(kScale); }
    // C-locale text with up to four decimals and no trailing zeros: "12.5".
    QString toString() const;
    friend constexpr bool operator==(Currency, Currency) = default;
};

// A failed variant conversion: a value that does not read as the wanted type
// (TypeCast) or does not fit it (Overflow). The message is Persian.
class VariantError : public Error {
public:
    enum class Kind { TypeCast, Overflow };
    VariantError(Kind kind, const QString &message) : Error(message), m_kind(kind) {}
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

// A value with a type code: empty, null, integers of several widths, single,
// double, currency, date-time, Boolean or text. Empty (nothing assigned) and
// null (a known absence) are distinct. Conversions that cannot succeed throw
// VariantError; numbers are read and written in the C locale, and Persian and
// Arabic-Indic digits are accepted when text is read.
class Variant {
public:
    Variant() noexcept {}
    static Variant null();

    Variant(bool v) : m_type(varBoolean) { m_b = v; }
    template <VariantInteger T>
    Variant(T v)
    {
        if constexpr (std::is_signed_v<T>) {
            m_type = sizeof(T) <= 4 ? varInteger : varInt64;
            m_i = qint64(v);
        } else if constexpr (sizeof(T) <= 4) {
            m_type = varLongWord;
            m_i = qint64(v);
        } else {
            m_type = varUInt64;
            m_u = quint64(v);
        }
    }
    Variant(float v) : m_type(varSingle) { m_d = double(v); }
    Variant(double v) : m_type(varDouble) { m_d = v; }
    Variant(Currency v) : m_type(varCurrency) { m_i = v.scaled; }
    Variant(const QString &v) : m_type(varUString), m_text(v) {}
    Variant(QString &&v) : m_type(varUString), m_text(std::move(v)) {}
    Variant(const char16_t *v) : m_type(varUString), m_text(QString::fromUtf16(v)) {}
    // UTF-8 text; explicit so that a pointer never turns into a Boolean.
    explicit Variant(const char *utf8) : m_type(varUString), m_text(QString::fromUtf8(utf8)) {}

    // Throws VariantError (Overflow) for a value outside 0001-01-01..9999-12-31
    // or not a number.
    static Variant fromDateTime(TDateTime v);
    // An integer of a given integer type; throws VariantError when out of range.
    static Variant fromInteger(qint64 v, TVarType type);

    TVarType type() const noexcept { return m_type; }
    bool isEmpty() const noexcept { return m_type == varEmpty; }
    bool isNull() const noexcept { return m_type == varNull; }
    bool isEmptyOrNull() const noexcept { return m_type <= varNull; }

    // The value converted to another type; throws VariantError. Converting to
    // empty or null gives empty or null. Empty converts to 0, False or the
    // empty text; null converts to nothing but empty and null.
    Variant asType(TVarType type) const;

    qint64 toInt64() const { return asType(varInt64).m_i; }
    int toInt() const { return int(asType(varInteger).m_i); }
    quint64 toUInt64() const { return asType(varUInt64).m_u; }
    double toDouble() const { return asType(varDouble).m_d; }
    Currency toCurrency() const { return Currency::fromScaled(asType(varCurrency).m_i); }
    TDateTime toDateTime() const { return asType(varDate).m_d; }
    bool toBool() const { return asType(varBoolean).m_b; }

    // The text form; never throws. Empty and null give the empty text,
    // Booleans "True" and "False", numbers the shortest C-locale text that
    // reads back to the same value, dates as DateTimeToText.
    QString toString() const;

    // Same type and same value; doubles compare by value (0 equals -0) and
    // two NaNs count as the same.
    friend bool operator==(const Variant &a, const Variant &b);

private:
    TVarType m_type = varEmpty;
    union {
        qint64 m_i = 0; // signed integers, varLongWord and currency
        quint64 m_u;    // varUInt64
        double m_d;     // single, double, date
        bool m_b;
    };
    QString m_text;

    friend class VariantConverter;
};

// The same-value rule of field comparisons: an empty value equals only an
// empty value and a null only a null; otherwise b is converted to a's type
// and the two are compared. Throws VariantError when b does not convert.
bool VarSameValue(const Variant &a, const Variant &b);

// A short Persian name of a type for messages.
QString VarTypeDisplayName(TVarType type);

} // namespace harkel
