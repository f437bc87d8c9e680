/*
 * Evaluates a script expression's whole-number arithmetic exactly, computing as it parses, and
 * judges whether a numeric literal is past what the script's doubles hold whole. Reader descends
 * from sum through product and unary to primary, which reads a parenthesis, a decimal literal or a
 * reference. Each reference goes to the ExactOperand callback for its value. Any construct outside
 * that grammar clears m_plain and ends the reading as NotPlain. A 128-bit overflow sets m_beyond,
 * which sticks until run reports Beyond.
 */
#include "report/ExactArithmetic.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace harkel {

namespace {

// Intermediates stay 128-bit and are narrowed only in run, so a partial value past 64 bits that
// later falls back into range still gives Whole.
__extension__ using Wide = __int128;

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Letters, digits, '_' and '$'. It reads names and rejects a literal glued to a following word, as
// in 12abc.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// A recursive descent over the expression that computes as it reads.
// Anything outside plain arithmetic ends it as not plain; a value past the
// 128-bit range marks it beyond.
class Reader {
public:
    Reader(QStringView text, const ExactOperand &operand) : m_text(text), m_operand(operand) {}

    // Unread text left after the top-level sum makes the expression NotPlain. NotPlain is tested
    // before Beyond, so an expression that both overflows and is not plain reports NotPlain.
    // result is written only for Whole.
    ExactOutcome run(qint64 &result)
    {
        const Wide value = sum();
        skipSpace();
        if (m_at != m_text.size())
            m_plain = false;
        if (!m_plain)
            return ExactOutcome::NotPlain;
        if (m_beyond || value > std::numeric_limits<qint64>::max() || value < std::numeric_limits<qint64>::min())
            return ExactOutcome::Beyond;
        result = qint64(value);
        return ExactOutcome::Whole;
    }

private:
    void skipSpace()
    {
        while (m_at < m_text.size() && m_text[m_at].isSpace())
            ++m_at;
    }
    // Returns a null QChar at the end of the text, which matches none of the tokens the callers
    // test.
    QChar peek()
    {
        skipSpace();
        return m_at < m_text.size() ? m_text[m_at] : QChar();
    }
    bool take(QChar c)
    {
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }
    // An operator + or -; ++ and -- (and their assignments) are no part of
    // plain arithmetic.
    bool takeSign(QChar c)
    {
        if (!take(c))
            return false;
        // The character right after the sign is checked without skipping spaces, so "a + +b" stays
        // plain while "a++" or "a+=1" does not. The sign is consumed either way.
        if (m_at < m_text.size() && (m_text[m_at] == c || m_text[m_at] == u'='))
            m_plain = false;
        return true;
    }
    Wide combine(Wide a, Wide b, QChar op)
    {
        Wide r = 0;
        // Any op other than + or - multiplies. On overflow r holds a wrapped value, but the sticky
        // m_beyond makes run return Beyond whatever follows.
        const bool over = op == u'+'   ? __builtin_add_overflow(a, b, &r)
                          : op == u'-' ? __builtin_sub_overflow(a, b, &r)
                                       : __builtin_mul_overflow(a, b, &r);
        m_beyond = m_beyond || over;
        return r;
    }

    Wide sum()
    {
        Wide value = product();
        // Stops at the first failure, so nothing more is read once m_plain is false.
        while (m_plain) {
            if (takeSign(u'+'))
                value = combine(value, product(), u'+');
            else if (takeSign(u'-'))
                value = combine(value, product(), u'-');
            else
                break;
        }
        return value;
    }
    Wide product()
    {
        Wide value = unary();
        while (m_plain && take(u'*')) {
            // Rejects ** and *= by looking at the character right after the star.
            if (m_at < m_text.size() && (m_text[m_at] == u'*' || m_text[m_at] == u'='))
                m_plain = false;
            value = combine(value, unary(), u'*');
        }
        return value;
    }
    Wide unary()
    {
        // Every nested sign or parenthesis passes through here, so the counter caps nesting at 200
        // levels.
        if (!m_plain || ++m_depth > 200)
            return fail();
        Wide value = 0;
        // Unary minus is computed as 0 - x, so negation is overflow-checked like any subtraction.
        if (takeSign(u'+'))
            value = unary();
        else if (takeSign(u'-'))
            value = combine(0, unary(), u'-');
        else
            value = primary();
        --m_depth;
        return value;
    }
    Wide primary()
    {
        const QChar c = peek();
        if (c == u'(') {
            ++m_at;
            const Wide value = sum();
            return take(u')') ? value : fail();
        }
        if (isAsciiDigit(c))
            return literal();
        // A name must start with a letter or '_'. A leading '$' or any other character fails.
        if (c.isLetter() || c == u'_')
            return reference();
        return fail();
    }
    // A decimal integer literal, read from its digits. A leading zero
    // (octal to the script, or the 0x, 0o and 0b of another base), a
    // fraction or an exponent is not taken.
    Wide literal()
    {
        const qsizetype start = m_at;
        Wide value = 0;
        while (m_at < m_text.size() && isAsciiDigit(m_text[m_at]))
            value = combine(combine(value, 10, u'*'), m_text[m_at++].unicode() - u'0', u'+');
        // Rejects a fraction, an exponent, a suffix or a base prefix, as in 1.5, 1e5 and 0x1F.
        if (m_at < m_text.size() && (isWordChar(m_text[m_at]) || m_text[m_at] == u'.'))
            return fail();
        // A lone "0" is taken, but "007" fails. Indexing start is valid because primary calls this
        // only when a digit is there.
        if (m_text[start] == u'0' && m_at - start > 1)
            return fail();
        return value;
    }
    QString word()
    {
        skipSpace();
        const qsizetype start = m_at;
        while (m_at < m_text.size() && isWordChar(m_text[m_at]))
            ++m_at;
        return m_text.mid(start, m_at - start).toString();
    }
    // A double-quoted text as the rewriting writes it: \" \\ and \uXXXX.
    std::optional<QString> quoted()
    {
        if (!take(u'"'))
            return {};
        QString out;
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at++];
            if (c == u'"')
                return out;
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size())
                return {};
            const QChar e = m_text[m_at++];
            if (e == u'"' || e == u'\\') {
                out += e;
            } else if (e == u'u' && m_at + 4 <= m_text.size()) {
                bool ok = false;
                const ushort code = m_text.mid(m_at, 4).toUShort(&ok, 16);
                if (!ok)
                    return {};
                out += QChar(code);
                m_at += 4;
            } else {
                return {};
            }
        }
        return {};
    }
    Wide reference()
    {
        const QString name = word();
        ExactReference ref;
        // Three forms are taken: __b.agg(id), __b.field("…", "…") and __b.name("…"). Any other
        // member fails.
        if (name == QLatin1String("__b")) {
            if (!take(u'.'))
                return fail();
            const QString member = word();
            if (!take(u'('))
                return fail();
            if (member == QLatin1String("agg")) {
                ref.kind = ExactReference::Aggregate;
                bool ok = false;
                // The id is read as a word and must parse with toInt; an empty or non-numeric word
                // fails.
                ref.id = word().toInt(&ok);
                if (!ok)
                    return fail();
            } else if (member == QLatin1String("field") || member == QLatin1String("name")) {
                const bool field = member == QLatin1String("field");
                ref.kind = field ? ExactReference::Field : ExactReference::Name;
                const std::optional<QString> first = quoted();
                std::optional<QString> second;
                // field needs two quoted texts separated by a comma; name takes only one.
                if (!first || (field && !(take(u',') && (second = quoted()))))
                    return fail();
                ref.first = *first;
                ref.second = second.value_or(QString());
            } else {
                return fail();
            }
            if (!take(u')'))
                return fail();
        } else {
            // A bare name; the script's own words are no figure.
            if (name.startsWith(QLatin1String("__")) || name == QLatin1String("null") ||
                name == QLatin1String("true") || name == QLatin1String("false") || name == QLatin1String("this"))
                return fail();
            // A name followed by a call, member access, index or template is no plain value.
            const QChar next = peek();
            if (next == u'(' || next == u'.' || next == u'[' || next == u'`')
                return fail();
            // kind stays Bare by default.
            ref.first = name;
        }
        // The callback decides every operand; when it returns nothing the expression is NotPlain.
        const std::optional<qint64> value = m_operand(ref);
        return value ? Wide(*value) : fail();
    }
    // Returns 0 so callers can finish combining; the cleared m_plain alone decides the outcome.
    Wide fail()
    {
        m_plain = false;
        return 0;
    }

    QStringView m_text;
    const ExactOperand &m_operand;
    qsizetype m_at = 0;
    int m_depth = 0;
    bool m_plain = true;
    bool m_beyond = false;
};

} // namespace

ExactOutcome ComputeExactly(const QString &expression, const ExactOperand &operand, qint64 &result)
{
    return Reader(expression, operand).run(result);
}

// A prefix is recognised only in a literal longer than two characters. For example,
// 0x20000000000000 is 2^53, above kScriptExactLimit, so the result is true.
bool IntegerLiteralBeyondDouble(QStringView literal)
{
    int base = 10;
    if (literal.size() > 2 && literal[0] == u'0') {
        const QChar prefix = literal[1].toLower();
        base = prefix == u'x' ? 16 : prefix == u'o' ? 8 : prefix == u'b' ? 2 : 10;
    }
    const QStringView digits = base == 10 ? literal : literal.mid(2);
    // Digits are compared in lower case, so 0XFF and 0xff both count. Any other character, such as
    // '.' or 'e', gives false.
    const QStringView digitsOfBase = QStringView(u"0123456789abcdef").left(base);
    if (!std::all_of(digits.begin(), digits.end(), [&](QChar c) { return digitsOfBase.contains(c.toLower()); }))
        return false;
    // Digits past the 64-bit range are beyond too.
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, base);
    // A failed toULongLong means the value is past 2^64 - 1, which also counts as beyond.
    return !ok || value > quint64(kScriptExactLimit);
}

bool LiteralBeyondDouble(QStringView literal)
{
    // The integer check runs first because a decimal literal past 2^53 - 1 rounds when read as a
    // double. Other literals are then judged by value, so 1e20 gives true.
    if (IntegerLiteralBeyondDouble(literal))
        return true;
    bool ok = false;
    const double value = literal.toDouble(&ok);
    return ok && std::fabs(value) > double(kScriptExactLimit);
}

} // namespace harkel
