#include "report/ScriptEngine.h"

#include "report/ExactArithmetic.h"
#include "report/ExactSum.h"
#include "report/ReportError.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace harkel {

namespace {

qint64 steadyMsec()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Skips a quoted literal (or a template literal) starting at i; returns the
// index after it.
qsizetype skipQuoted(const QString &text, qsizetype i)
{
    const QChar quote = text[i];
    for (++i; i < text.size(); ++i) {
        if (text[i] == u'\\')
            ++i;
        else if (text[i] == quote)
            return i + 1;
    }
    return text.size();
}

// Splits the text between the parentheses of a call at its top-level commas.
QStringList splitArguments(const QString &text)
{
    QStringList args;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            i = skipQuoted(text, i) - 1;
        } else if (c == u'(' || c == u'[') {
            ++depth;
        } else if (c == u')' || c == u']') {
            --depth;
        } else if (c == u',' && depth == 0) {
            args << text.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    const QString last = text.mid(start).trimmed();
    if (!last.isEmpty() || !args.isEmpty())
        args << last;
    return args;
}

bool isAggregateName(const QString &word)
{
    return word == QLatin1String("SUM") || word == QLatin1String("COUNT") || word == QLatin1String("MIN") ||
           word == QLatin1String("MAX") || word == QLatin1String("AVG");
}

QString nameCall(const QString &name)
{
    return QStringLiteral("__b.name(%1)").arg(TextExpression(name));
}

// Rewrites the template's reference syntax into JavaScript; gives in
// numbers every numeric literal it meets.
QString rewrite(const QString &expr, const AggregateRegistrar &registrar, QStringList *numbers = nullptr)
{
    QString out;
    out.reserve(expr.size() + 16);
    const qsizetype n = expr.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = expr[i];
        if (c == u'\'' || c == u'"' || c == u'`') {
            const qsizetype end = skipQuoted(expr, i);
            out += QStringView(expr).mid(i, end - i);
            i = end;
        } else if (c == u'/' && i + 1 < n && (expr[i + 1] == u'/' || expr[i + 1] == u'*')) {
            // A comment of the script stays as it is.
            const bool line = expr[i + 1] == u'/';
            qsizetype end = line ? expr.indexOf(u'\n', i + 2) : expr.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : (line ? end : end + 2);
            out += QStringView(expr).mid(i, end - i);
            i = end;
        } else if (c.isDigit()) {
            qsizetype end = i;
            while (end < n && (isIdentChar(expr[end]) || expr[end] == u'.'))
                ++end;
            const QStringView literal = QStringView(expr).mid(i, end - i);
            if (numbers)
                numbers->append(literal.toString());
            out += literal;
            i = end;
        } else if (c == u'<' && i + 1 < n && isIdentStart(expr[i + 1])) {
            // <Alias."Field"> or <Name>
            static const QRegularExpression field(QStringLiteral("<(\\w+)\\.\"([^\"]*)\">"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
            static const QRegularExpression name(QStringLiteral("<(\\w+#?)>"),
                                                 QRegularExpression::UseUnicodePropertiesOption);
            auto m =
                field.match(expr, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (m.hasMatch()) {
                out += QStringLiteral("__b.field(%1,%2)")
                           .arg(TextExpression(m.captured(1)), TextExpression(m.captured(2)));
                i = m.capturedEnd();
                continue;
            }
            m = name.match(expr, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (m.hasMatch()) {
                out += nameCall(m.captured(1));
                i = m.capturedEnd();
                continue;
            }
            out += c;
            ++i;
        } else if (isIdentStart(c)) {
            qsizetype end = i;
            while (end < n && isIdentChar(expr[end]))
                ++end;
            const QString word = expr.mid(i, end - i);
            const bool member = !out.isEmpty() && out.back() == u'.';
            if (!member && end + 1 < n && expr[end] == u'.' && expr[end + 1] == u'"') {
                const qsizetype close = expr.indexOf(u'"', end + 2);
                if (close > 0) {
                    out += QStringLiteral("__b.field(%1,%2)")
                               .arg(TextExpression(word), TextExpression(expr.mid(end + 2, close - end - 2)));
                    i = close + 1;
                    continue;
                }
            }
            if (!member && end < n && expr[end] == u'#') {
                out += nameCall(word + u'#');
                i = end + 1;
                continue;
            }
            if (!member && registrar && isAggregateName(word)) {
                qsizetype open = end;
                while (open < n && expr[open].isSpace())
                    ++open;
                if (open < n && expr[open] == u'(') {
                    int depth = 0;
                    qsizetype close = open;
                    for (; close < n; ++close) {
                        if (expr[close] == u'\'' || expr[close] == u'"') {
                            close = skipQuoted(expr, close) - 1;
                        } else if (expr[close] == u'(') {
                            ++depth;
                        } else if (expr[close] == u')' && --depth == 0) {
                            break;
                        }
                    }
                    const int id = registrar(word, splitArguments(expr.mid(open + 1, close - open - 1)));
                    out += QStringLiteral("__b.agg(%1)").arg(id);
                    i = close + 1;
                    continue;
                }
            }
            out += word;
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The message that refuses a figure the script cannot compute exactly; what
// names it.
QString NotExact(const QString &what)
{
    return QStringLiteral("مقدار %1 بیرون از محدوده‌ای است که ").arg(what) +
           QStringLiteral("اسکریپت گزارش دقیق حساب می‌کند.");
}

bool BeyondScript(double number)
{
    return std::isfinite(number) && std::fabs(number) > double(kScriptExactLimit);
}

bool BeyondScript(const QJSValue &value)
{
    return value.isNumber() && BeyondScript(value.toNumber());
}

// A number past 2^53 - 1: the script's doubles no longer hold it whole (a
// double that large may already be rounded).
bool BeyondScript(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong: {
        const qint64 v = value.toLongLong();
        return v > kScriptExactLimit || v < -kScriptExactLimit;
    }
    case QMetaType::ULongLong:
        return value.toULongLong() > quint64(kScriptExactLimit);
    case QMetaType::Double:
    case QMetaType::Float:
        return BeyondScript(value.toDouble());
    default:
        // An average of a total past it, or a figure with decimals too
        // large for a double: the double would round its decimals.
        if (const std::optional<ExactQuotient> quotient = QuotientValue(value))
            return quotient->beyondDouble();
        return false;
    }
}

// A value as the script takes it: an exact quotient as its double.
QVariant ScriptNumber(const QVariant &value)
{
    if (const std::optional<ExactQuotient> quotient = QuotientValue(value))
        return QVariant(quotient->approximate());
    return value;
}

// A script value past 2^53 - 1 may have lost its last digits: an error
// names it rather than a figure that looks exact.
QVariant CheckedResult(const QJSValue &result, const QString &expression)
{
    if (BeyondScript(result))
        throw ReportError(NotExactExpression(expression));
    return result.toVariant();
}

// A value as a whole operand of exact arithmetic, as the script would count
// it: null is 0; a text (which + joins), a Boolean, a fraction or a double
// past 2^53 - 1 is none.
std::optional<qint64> WholeOperand(const QVariant &value)
{
    qint64 integer = 0;
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        return 0;
    case QMetaType::QString:
        return {};
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = value.toDouble();
        if (std::fabs(v) <= double(kScriptExactLimit) && v == std::trunc(v))
            return qint64(v);
        return {};
    }
    default:
        if (ExactInteger(value, integer))
            return integer;
        return {};
    }
}

} // namespace

QString NotExactExpression(const QString &expression)
{
    return NotExact(QStringLiteral("عبارت «%1»").arg(expression));
}

QString TextExpression(const QString &text)
{
    // A double-quoted script string: quotes and backslashes escaped, and
    // every character that could end the line (or is no printing one) as a
    // \uXXXX escape.
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\')
            out += u'\\';
        if (u < 0x20 || u == 0x7F || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    out += u'"';
    return out;
}

QString ScriptValueToText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: {
        // A whole number the script's doubles hold shows every digit. One
        // past 2^53 - 1 may be the rounding of a neighbour: like a fraction,
        // it keeps the approximate form rather than digits it does not hold.
        const double v = value.toDouble();
        if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) <= double(kScriptExactLimit))
            return QString::number(qint64(v));
        return QString::number(v, 'g', 15);
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime().toLocalTime();
        if (dt.time() == QTime(0, 0))
            return dt.toString(QStringLiteral("yyyy/MM/dd"));
        return dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::Nullptr:
        return {};
    default:
        // An exact quotient as fractions show; one too large for that, in
        // the double's form (BandEngine refuses to show it).
        if (const std::optional<ExactQuotient> quotient = QuotientValue(value))
            return quotient->text().value_or(QString::number(quotient->approximate(), 'g', 15));
        return value.toString();
    }
}

bool TextToBool(const QString &text)
{
    const QString t = text.trimmed();
    return !(t.isEmpty() || t == u'0' || t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0);
}

struct ScriptEngine::Compiled {
    enum Kind { Field, Name, Aggregate, Script } kind = Script;
    QString first, second;
    int id = 0;
    QString text;
    QString js;                 // the text rewritten for the script
    bool literalBeyond = false; // it writes a number the script's doubles round
    // The script's function that computes it; for a name, made when it is
    // first run, the engine having no value of the name.
    mutable QJSValue function;
};

// The object that scripts reach as __b.
class ScriptBridge : public QObject {
    Q_OBJECT
public:
    explicit ScriptBridge(ScriptEngine *engine) : m_engine(engine) {}

    // Every number handed to the script is checked: one past what the
    // script's doubles hold whole is noted for the evaluation in progress.
    Q_INVOKABLE bool resolve(const QString &name) { return lookUp(name, name); }
    Q_INVOKABLE bool hook(const QString &name) { return lookUp(u'\x01' + name, name); }
    Q_INVOKABLE QVariant last() const { return m_last; }
    Q_INVOKABLE QVariant field(const QString &dataset, const QString &field)
    {
        return guard(
            [&] {
                return handed({ExactReference::Field, dataset, field, 0}, m_engine->scriptField(dataset, field),
                              [&] { return QStringLiteral("«<%1.\"%2\">»").arg(dataset, field); });
            },
            QVariant());
    }
    Q_INVOKABLE QVariant name(const QString &name)
    {
        return guard(
            [&] {
                return handed({ExactReference::Name, name, {}, 0}, m_engine->nameValue(name),
                              [&] { return QStringLiteral("«<%1>»").arg(name); });
            },
            QVariant());
    }
    Q_INVOKABLE QVariant agg(int id)
    {
        return guard(
            [&] {
                return handed({ExactReference::Aggregate, {}, {}, id}, m_engine->aggregateValue(id),
                              [&] { return QStringLiteral("«__b.agg(%1)»").arg(id); });
            },
            QVariant());
    }
    Q_INVOKABLE QJSValue call(const QString &upperName, const QJSValue &args)
    {
        return guard(
            [&] {
                const QJSValue value = m_engine->callRegistered(upperName, args);
                if (BeyondScript(value))
                    m_engine->noteBeyond(QStringLiteral("«%1()»").arg(upperName));
                return value;
            },
            QJSValue());
    }
    // A number the script gives a report variable past 2^53 - 1 may have
    // lost its last digits: it is not kept, and the run of the script that
    // set it stops the report.
    Q_INVOKABLE void set(const QString &name, const QVariant &value)
    {
        guard(
            [&] {
                if (BeyondScript(value))
                    m_engine->noteBeyond(QStringLiteral("متغیر «%1»").arg(name));
                else
                    m_engine->setVariable(name, value);
                return 0;
            },
            0);
    }
    Q_INVOKABLE QVariant get(const QString &name) { return this->name(name); }
    Q_INVOKABLE void setVisible(const QString &name, bool visible)
    {
        guard(
            [&] {
                m_engine->setObjectVisible(name, visible);
                return 0;
            },
            0);
    }

private:
    // The value, noted under its reference, and noted as beyond when it is
    // past 2^53 - 1; what names it, asked only then.
    template <typename What>
    QVariant handed(const ExactReference &reference, QVariant value, What &&what)
    {
        m_engine->noteHanded(reference, value);
        if (BeyondScript(value))
            m_engine->noteBeyond(what());
        return ScriptNumber(value);
    }
    // A bare name of the scope (key: as resolveName takes it), into last().
    bool lookUp(const QString &key, const QString &name)
    {
        return guard(
            [&] {
                if (!m_engine->resolveName(key, m_last))
                    return false;
                m_last = handed({ExactReference::Bare, name, {}, 0}, m_last, [&] { return u'«' + name + u'»'; });
                return true;
            },
            false);
    }
    // No C++ exception may cross the script engine: it becomes a script error.
    template <typename F, typename R>
    R guard(F &&f, R fallback)
    {
        try {
            return f();
        } catch (const Error &e) {
            m_engine->js().throwError(QJSValue::GenericError, e.message());
        } catch (const std::exception &e) {
            m_engine->js().throwError(QJSValue::GenericError, QString::fromUtf8(e.what()));
        }
        return fallback;
    }

    ScriptEngine *m_engine;
    QVariant m_last;
};

ScriptEngine::ScriptEngine() : m_bridge(std::make_unique<ScriptBridge>(this))
{
    QJSValue global = m_engine.globalObject();
    QJSValue bridge = m_engine.newQObject(m_bridge.get());
    QJSEngine::setObjectOwnership(m_bridge.get(), QJSEngine::CppOwnership);
    global.setProperty(QStringLiteral("__b"), bridge);

    m_functions = ScriptFunctionRegistry::functions();
    QJSValue names = m_engine.newArray(m_functions.size());
    for (int i = 0; i < m_functions.size(); ++i) {
        const QString upper = m_functions[i].name.toUpper();
        m_functionIndex.insert(upper, i);
        names.setProperty(i, upper);
    }
    const QJSValue makeFunctions = m_engine.evaluate(QStringLiteral(
        "(function(b, names) { var fn = {}; names.forEach(function(u) {"
        " fn[u] = function() { return b.call(u, Array.prototype.slice.call(arguments)); }; }); return fn; })"));
    const QJSValue fn = QJSValue(makeFunctions).call({bridge, names});
    global.setProperty(QStringLiteral("__fn"), fn);
    // Script helpers: Set and Get a report variable, show or hide an object;
    // templates write Booleans as True and False.
    m_engine.evaluate(QStringLiteral("var True = true, False = false;\n"
                                     "function Set(n, v) { __b.set(n, v); }\n"
                                     "function Get(n) { return __b.get(n); }\n"
                                     "function SetVisible(n, v) { __b.setVisible(n, !!v); }\n"));
    const QJSValue makeScope = m_engine.evaluate(QStringLiteral(
        "(function(b, fn, g) { var lastKey = null, lastValue; var builtins = {};"
        " Object.getOwnPropertyNames(g).forEach(function(n) { builtins[n] = true; });"
        " return new Proxy({}, {"
        "  has: function(t, k) {"
        "   if (typeof k !== 'string' || k.substring(0, 2) === '__' || builtins[k] === true) return false;"
        "   if (b.resolve(k)) { lastKey = k; lastValue = b.last(); return true; }"
        "   if (Object.prototype.hasOwnProperty.call(fn, k.toUpperCase())) { lastKey = null; return true; }"
        "   if (k in g) return false;"
        "   if (b.hook(k)) { lastKey = k; lastValue = b.last(); return true; }"
        "   return false; },"
        "  get: function(t, k) {"
        "   if (k === lastKey) { lastKey = null; return lastValue; }"
        "   if (typeof k === 'string') { var f = fn[k.toUpperCase()]; if (f) return f; }"
        "   return undefined; } }); })"));
    m_scope = QJSValue(makeScope).call({bridge, fn, global});

    m_watchdog = std::thread([this] { watch(); });
}

ScriptEngine::~ScriptEngine()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_watchdog.join();
}

void ScriptEngine::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (m_deadline == 0) {
            m_wake.wait(lock);
            continue;
        }
        const qint64 left = m_deadline - steadyMsec();
        if (left <= 0) {
            m_timedOut = true;
            m_engine.setInterrupted(true);
            m_deadline = 0;
            continue;
        }
        m_wake.wait_for(lock, std::chrono::milliseconds(left));
    }
}

void ScriptEngine::arm()
{
    {
        std::lock_guard lock(m_mutex);
        m_deadline = steadyMsec() + m_timeLimit;
    }
    m_wake.notify_all();
}

void ScriptEngine::disarm()
{
    std::lock_guard lock(m_mutex);
    m_deadline = 0;
}

void ScriptEngine::interrupt()
{
    m_engine.setInterrupted(true);
}

QJSValue ScriptEngine::guardedCall(QJSValue &function, const QJSValueList &args)
{
    int &depth = m_callDepth;
    if (depth == 0) {
        m_timedOut = false;
        m_engine.setInterrupted(false);
        arm();
    }
    ++depth;
    QJSValue result = function.call(args);
    --depth;
    if (depth == 0)
        disarm();
    return result;
}

void ScriptEngine::throwScriptError(const QJSValue &error, const QString &where)
{
    if (m_timedOut)
        throw ReportError(QStringLiteral("اجرای اسکریپت گزارش بیش از حد طول کشید و متوقف شد (%1).").arg(where));
    const int line = error.property(QStringLiteral("lineNumber")).toInt();
    QString message = error.property(QStringLiteral("message")).toString();
    if (message.isEmpty())
        message = error.toString();
    static const QRegularExpression notDefined(QStringLiteral("^(\\S+) is not defined$"));
    if (const auto m = notDefined.match(message); m.hasMatch())
        message = QStringLiteral("نام «%1» در گزارش شناخته نشد.").arg(m.captured(1));
    throw ReportError(QStringLiteral("خطا در %1، سطر %2: %3").arg(where, QString::number(line), message), line);
}

void ScriptEngine::runScript(const QString &script)
{
    if (script.trimmed().isEmpty())
        return;
    const QString where = QStringLiteral("اسکریپت گزارش");
    // The script reads fields and names with the templates' syntax too.
    QStringList numbers;
    const QString js = rewrite(script, {}, &numbers);
    // A whole number it writes past 2^53 - 1, in its functions too, would be
    // rounded: the script is refused before it runs. An approximate number,
    // such as 1e20, is taken as written.
    for (const QString &number : numbers)
        if (IntegerLiteralBeyondDouble(number))
            refuseHanded({true, u'«' + number + u'»', {}}, where);
    m_timedOut = false;
    m_engine.setInterrupted(false);
    arm();
    Handed handed;
    const QJSValue result = noted([&] { return m_engine.evaluate(js, QStringLiteral("script"), 1); }, handed);
    disarm();
    if (result.isError() || m_engine.isInterrupted())
        throwScriptError(result, where);
    refuseHanded(handed, where);
}

void ScriptEngine::setVariables(const QList<std::pair<QString, QString>> &variables)
{
    m_variables.clear();
    for (const auto &[name, expression] : variables)
        m_variables.insert(name.toUpper(), expression);
}

void ScriptEngine::setVariable(const QString &name, const QVariant &value)
{
    m_variableValues.insert(name.toUpper(), value);
}

const ScriptEngine::Compiled *ScriptEngine::compile(const QString &expression, const AggregateRegistrar &registrar,
                                                    const QString &scope)
{
    const QString key = scope.isEmpty() ? expression : expression + u'\x1f' + scope;
    if (auto it = m_cache.constFind(key); it != m_cache.constEnd())
        return it->get();
    auto compiled = std::make_shared<Compiled>();
    compiled->text = expression;
    const QString trimmed = expression.trimmed();
    static const QRegularExpression bareName(QStringLiteral("^[\\p{L}_]\\w*#?$"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression fieldCall(
        QStringLiteral("^__b\\.field\\(\"((?:[^\"\\\\]|\\\\.)*)\",\"((?:[^\"\\\\]|\\\\.)*)\"\\)$"));
    static const QRegularExpression nameOnly(QStringLiteral("^__b\\.name\\(\"([^\"\\\\]*)\"\\)$"));
    static const QRegularExpression aggOnly(QStringLiteral("^__b\\.agg\\((\\d+)\\)$"));
    QStringList numbers;
    compiled->js = rewrite(trimmed, registrar, &numbers);
    compiled->literalBeyond = std::any_of(numbers.cbegin(), numbers.cend(),
                                          [](const QString &number) { return LiteralBeyondDouble(number); });
    const QString &js = compiled->js;
    QRegularExpressionMatch m;
    if (bareName.match(trimmed).hasMatch()) {
        compiled->kind = Compiled::Name;
        compiled->first = trimmed;
    } else if ((m = nameOnly.match(js)).hasMatch()) {
        compiled->kind = Compiled::Name;
        compiled->first = m.captured(1);
    } else if ((m = fieldCall.match(js)).hasMatch() && !m.captured(1).contains(u'\\') &&
               !m.captured(2).contains(u'\\')) {
        compiled->kind = Compiled::Field;
        compiled->first = m.captured(1);
        compiled->second = m.captured(2);
    } else if ((m = aggOnly.match(js)).hasMatch()) {
        compiled->kind = Compiled::Aggregate;
        compiled->id = m.captured(1).toInt();
    } else {
        compiled->kind = Compiled::Script;
        compiled->function = scopeFunction(*compiled);
    }
    m_cache.insert(key, compiled);
    return compiled.get();
}

// The expression's script as a function that computes it in the scope it is
// given.
QJSValue ScriptEngine::scopeFunction(const Compiled &expression)
{
    const QJSValue function =
        m_engine.evaluate(QStringLiteral("(function(__s) { with (__s) { return (%1\n); } })").arg(expression.js),
                          QStringLiteral("expression"), 1);
    if (function.isError())
        throwScriptError(function, QStringLiteral("عبارت «%1»").arg(expression.text));
    return function;
}

QVariant ScriptEngine::evaluate(const Compiled *expression)
{
    switch (expression->kind) {
    case Compiled::Field:
        return fieldValue(expression->first, expression->second);
    case Compiled::Aggregate:
        return aggregateValue(expression->id);
    case Compiled::Name: {
        const QString &name = expression->first;
        QVariant value;
        if (resolveName(name, value))
            return value;
        if (m_functionIndex.contains(name.toUpper())) {
            // A bare function name is a call without arguments.
            const QJSValue result = callRegistered(name.toUpper(), m_engine.newArray());
            if (result.isError())
                throwScriptError(result, QStringLiteral("عبارت «%1»").arg(name));
            return CheckedResult(result, name);
        }
        const QJSValue global = findGlobal(name);
        if (!global.isUndefined())
            return CheckedResult(global, name);
        if (resolveName(u'\x01' + name, value))
            return value;
        // Literals such as null and true, or an unknown name, which the
        // script engine reports.
        break;
    }
    case Compiled::Script:
        break;
    }
    if (expression->function.isUndefined())
        expression->function = scopeFunction(*expression);
    QJSValue function = expression->function;
    Handed handed;
    const QJSValue result = noted([&] { return guardedCall(function, {m_scope}); }, handed);
    if (result.isError() || m_engine.isInterrupted())
        throwScriptError(result, QStringLiteral("عبارت «%1»").arg(expression->text));
    // The script's doubles hold whole numbers up to 2^53 - 1: past them, in
    // what it was handed, wrote or computed, the expression is computed
    // exactly instead.
    if (handed.beyond || expression->literalBeyond || BeyondScript(result))
        return exactValue(*expression, handed);
    return result.toVariant();
}

void ScriptEngine::callFunction(const QString &name, const QString &argument)
{
    if (name.isEmpty())
        return;
    QJSValue function = m_engine.globalObject().property(name);
    if (!function.isCallable())
        throw ReportError(QStringLiteral("تابع «%1» در اسکریپت گزارش تعریف نشده است.").arg(name));
    Handed handed;
    const QJSValue result = noted([&] { return guardedCall(function, {QJSValue(argument)}); }, handed);
    const QString where = QStringLiteral("اسکریپت گزارش (تابع %1)").arg(name);
    if (result.isError() || m_engine.isInterrupted())
        throwScriptError(result, where);
    refuseHanded(handed, where);
}

QJSValue ScriptEngine::noted(const std::function<QJSValue()> &run, Handed &handed)
{
    Handed outer = std::exchange(m_handed, {});
    // No C++ exception crosses the script engine.
    QJSValue result = run();
    handed = std::exchange(m_handed, std::move(outer));
    return result;
}

void ScriptEngine::noteHanded(const ExactReference &reference, const QVariant &value)
{
    m_handed.values.insert(reference, value);
}

void ScriptEngine::noteBeyond(const QString &what)
{
    if (m_handed.beyond)
        return;
    m_handed.beyond = true;
    m_handed.what = what;
}

// The script computes in doubles: a run of it that was handed a number past
// 2^53 - 1 may have rounded it into whatever it set or built, so it stops the
// report, naming the number.
void ScriptEngine::refuseHanded(const Handed &handed, const QString &where)
{
    if (handed.beyond)
        throw ReportError(QStringLiteral("خطا در %1: %2").arg(where, NotExact(handed.what)));
}

QVariant ScriptEngine::exactValue(const Compiled &expression, const Handed &handed)
{
    qint64 value = 0;
    const auto operand = [&](const ExactReference &reference) { return exactOperand(reference, handed); };
    if (ComputeExactly(expression.js, operand, value) != ExactOutcome::Whole)
        throw ReportError(NotExactExpression(expression.text));
    return QVariant(value);
}

// An operand as the script's run of the expression was handed it, as a whole
// number. A bare name it was not handed is the script's own: a global of the
// script, taken when it is a number.
std::optional<qint64> ScriptEngine::exactOperand(const ExactReference &reference, const Handed &handed)
{
    if (const auto it = handed.values.constFind(reference); it != handed.values.constEnd())
        return WholeOperand(*it);
    if (reference.kind != ExactReference::Bare)
        return {};
    const QJSValue global = m_engine.globalObject().property(reference.first);
    return global.isNumber() ? WholeOperand(QVariant(global.toNumber())) : std::nullopt;
}

QJSValue ScriptEngine::findGlobal(const QString &name)
{
    QJSValue global = m_engine.globalObject();
    QJSValue value = global.property(name);
    if (!value.isUndefined())
        return value;
    // Script names are found without regard to case, as templates write them.
    const QJSValue keys = m_engine.evaluate(QStringLiteral("Object.keys(this)"));
    const int count = keys.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < count; ++i) {
        const QString key = keys.property(i).toString();
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return global.property(key);
    }
    return {};
}

bool ScriptEngine::hasVariable(const QString &name)
{
    const QString upper = name.toUpper();
    if (m_variableValues.contains(upper) || m_variables.contains(upper))
        return true;
    const QJSValue value = findGlobal(name);
    return !value.isUndefined() && !value.isCallable();
}

QVariant ScriptEngine::variable(const QString &name)
{
    QVariant value;
    if (resolveName(name, value))
        return value;
    const QJSValue global = findGlobal(name);
    return global.isCallable() ? QVariant() : global.toVariant();
}

QVariant ScriptEngine::evaluateVariable(const QString &upper)
{
    if (m_variableDepth > 32)
        throw ReportError(QStringLiteral("متغیر «%1» به خودش ارجاع می دهد.").arg(upper));
    ++m_variableDepth;
    try {
        const QString expression = m_variables.value(upper);
        QVariant value = expression.trimmed().isEmpty() ? QVariant(QString()) : evaluate(expression);
        --m_variableDepth;
        return value;
    } catch (...) {
        --m_variableDepth;
        throw;
    }
}

bool ScriptEngine::resolveName(const QString &name, QVariant &value)
{
    if (name.startsWith(u'\x01')) {
        // The value hook, asked last.
        return m_hook && m_hook(name.mid(1), value);
    }
    const QString upper = name.toUpper();
    if (auto it = m_variableValues.constFind(upper); it != m_variableValues.constEnd()) {
        value = *it;
        return true;
    }
    if (m_variables.contains(upper)) {
        value = evaluateVariable(upper);
        return true;
    }
    return m_context && m_context->systemValue(name, value);
}

// An empty cell is null to the script (not undefined): arithmetic counts it
// as 0.
QVariant ScriptEngine::scriptField(const QString &dataset, const QString &field)
{
    const QVariant value = fieldValue(dataset, field);
    return value.isValid() && !value.isNull() ? value : QVariant::fromValue(nullptr);
}

QVariant ScriptEngine::nameValue(const QString &name)
{
    QVariant value;
    if (resolveName(name, value) || resolveName(u'\x01' + name, value))
        return value;
    throw ReportError(QStringLiteral("نام «%1» در گزارش شناخته نشد.").arg(name));
}

QVariant ScriptEngine::fieldValue(const QString &dataset, const QString &field)
{
    if (!m_context)
        throw ReportError(QStringLiteral("مجموعه داده «%1» در دسترس نیست.").arg(dataset));
    return m_context->fieldValue(dataset, field);
}

QVariant ScriptEngine::aggregateValue(int id)
{
    if (!m_context)
        return {};
    return m_context->aggregateValue(id);
}

void ScriptEngine::setObjectVisible(const QString &name, bool visible)
{
    if (m_context)
        m_context->setObjectVisible(name, visible);
}

QJSValue ScriptEngine::callRegistered(const QString &upperName, const QJSValue &args)
{
    const int index = m_functionIndex.value(upperName, -1);
    if (index < 0)
        throw ReportError(QStringLiteral("تابع «%1» ثبت نشده است.").arg(upperName));
    const ScriptFunction &function = m_functions[index];
    QJSValueList list;
    const int given = args.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < given; ++i)
        list << args.property(i);
    if (given > function.parameters.size())
        throw ReportError(QStringLiteral("تعداد آرگومان های تابع «%1» زیاد است.").arg(function.name));
    for (int i = given; i < function.parameters.size(); ++i) {
        const QVariant &defaultValue = function.parameters[i].defaultValue;
        if (!defaultValue.isValid())
            throw ReportError(QStringLiteral("آرگومان «%1» تابع «%2» داده نشده است.")
                                  .arg(function.parameters[i].name, function.name));
        list << m_engine.toScriptValue(defaultValue);
    }
    return m_engine.toScriptValue(function.handler(upperName, list));
}

} // namespace harkel

#include "ScriptEngine.moc"
