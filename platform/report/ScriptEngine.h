#pragma once

// Expressions and the report script on QJSEngine. Templates keep their own
// reference syntax, which is rewritten into JavaScript before it is compiled:
//   [Alias."Field"] and <Alias."Field">  a field of a dataset
//   <Name>, bare Name                   a report variable, a system variable
//                                       (Page, Page#, TotalPages, Line, Line#,
//                                       Date, Time), a registered function, a
//                                       script global, then the value hook
//   SUM/COUNT/MIN/MAX/AVG(expr[, Band]) an aggregate, given to the registrar
// The engine has no I/O and every evaluation is interrupted after a time limit
// or when the owner asks. The script's numbers are doubles: an expression that
// meets a whole number past 2^53 - 1 is computed exactly instead
// (ExactArithmetic.h) or refused, and a run of the report script that meets
// one is refused.

#include "report/ExactArithmetic.h"
#include "report/ScriptRegistry.h"

#include <QHash>
#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QVariant>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace harkel {

// Text of a value as reports print it: undefined and null give "", whole
// numbers no ".0", Booleans "True" and "False".
QString ScriptValueToText(const QVariant &value);
// The message that refuses the value of an expression, as written, that the
// report cannot give exactly.
QString NotExactExpression(const QString &expression);
// "False" (any case), "0" and "" read as false; every other text as true.
bool TextToBool(const QString &text);
// An expression whose value is exactly the text, whatever it holds (quotes,
// backslashes, line breaks, the template's brackets): the safe way to give
// a report variable a text from data.
QString TextExpression(const QString &text);

// What the engine asks its owner while a report is built.
class ScriptContext {
public:
    virtual ~ScriptContext() = default;
    virtual QVariant fieldValue(const QString &dataset, const QString &field) = 0;
    virtual bool systemValue(const QString &name, QVariant &value) = 0;
    virtual QVariant aggregateValue(int id) = 0;
    virtual void setObjectVisible(const QString &name, bool visible) = 0;
};

// Answers a name nothing else knows; returns false when it does not handle it.
using ValueHook = std::function<bool(const QString &name, QVariant &value)>;

// Registers an aggregate found in an expression: the function (upper case) and
// its arguments as written; returns its id.
using AggregateRegistrar = std::function<int(const QString &function, const QStringList &args)>;

class ScriptBridge;

class ScriptEngine {
public:
    ScriptEngine();
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine &) = delete;
    ScriptEngine &operator=(const ScriptEngine &) = delete;

    void setContext(ScriptContext *context) { m_context = context; }
    void setValueHook(ValueHook hook) { m_hook = std::move(hook); }
    // Report variables: name and expression; names are matched without case.
    void setVariables(const QList<std::pair<QString, QString>> &variables);
    void setVariable(const QString &name, const QVariant &value);
    // Milliseconds one evaluation may run before it is interrupted.
    void setTimeLimit(int msec) { m_timeLimit = msec; }

    // Runs the report script. Throws ReportError with the script's line.
    void runScript(const QString &script);

    // A compiled expression, kept by the engine and reused.
    struct Compiled;
    // Aggregates belong to the band that shows them: expressions that hold one
    // are cached per scope (the band's name).
    const Compiled *compile(const QString &expression, const AggregateRegistrar &registrar = {},
                            const QString &scope = {});
    // Evaluates a compiled expression. Throws ReportError on a script error.
    QVariant evaluate(const Compiled *expression);
    QVariant evaluate(const QString &expression) { return evaluate(compile(expression)); }

    // Calls a script function by name with one text argument; nothing when it
    // is not defined.
    void callFunction(const QString &name, const QString &argument);

    // Script globals and report variables, after or while the report is built.
    bool hasVariable(const QString &name);
    QVariant variable(const QString &name);

    // Stops the evaluation that is running (from any thread).
    void interrupt();

    // Used by the bridge.
    bool resolveName(const QString &name, QVariant &value);
    QVariant fieldValue(const QString &dataset, const QString &field);
    QVariant aggregateValue(int id);
    QJSValue callRegistered(const QString &upperName, const QJSValue &args);
    void setObjectVisible(const QString &name, bool visible);
    QJSEngine &js() { return m_engine; }
    // A field as the script reads it: an empty cell is null.
    QVariant scriptField(const QString &dataset, const QString &field);
    // A name as the script reads it; throws when nothing knows it.
    QVariant nameValue(const QString &name);
    // Notes that the evaluation in progress was handed the value, under the
    // reference the script wrote for it.
    void noteHanded(const ExactReference &reference, const QVariant &value);
    // Notes that the evaluation in progress was handed a number past
    // 2^53 - 1, which the script's doubles no longer hold whole, or gave a
    // report variable one; what names it, as the message will.
    void noteBeyond(const QString &what);

private:
    // What a run of the script was handed that its doubles cannot hold.
    struct Handed {
        bool beyond = false;
        QString what; // the first such number, as the message names it
        // Every value it was handed, by what refers to it: the operands of
        // its exact computation.
        QHash<ExactReference, QVariant> values;
    };
    // Runs a call into the script with a note of its own of what it is
    // handed, returned in handed; the note of the evaluation around it (the
    // one a report variable is evaluated inside) is kept apart.
    QJSValue noted(const std::function<QJSValue()> &run, Handed &handed);
    // The expression computed exactly in whole numbers, or a ReportError
    // naming it: never a figure the script's doubles rounded.
    QVariant exactValue(const Compiled &expression, const Handed &handed);
    void refuseHanded(const Handed &handed, const QString &where);
    std::optional<qint64> exactOperand(const ExactReference &reference, const Handed &handed);
    QJSValue scopeFunction(const Compiled &expression);
    QVariant evaluateVariable(const QString &name);
    QJSValue guardedCall(QJSValue &function, const QJSValueList &args);
    [[noreturn]] void throwScriptError(const QJSValue &error, const QString &where);
    QJSValue findGlobal(const QString &name);

    QJSEngine m_engine;
    std::unique_ptr<ScriptBridge> m_bridge;
    QJSValue m_scope;
    ScriptContext *m_context = nullptr;
    ValueHook m_hook;
    QList<ScriptFunction> m_functions;
    QHash<QString, int> m_functionIndex;       // upper-case name -> index
    QHash<QString, QString> m_variables;       // upper-case name -> expression
    QHash<QString, QVariant> m_variableValues; // set by the script or the program
    QHash<QString, std::shared_ptr<Compiled>> m_cache;
    Handed m_handed;
    int m_variableDepth = 0;
    int m_callDepth = 0; // nested guarded calls; the outermost arms the watchdog
    int m_timeLimit = 10000;

    // The watchdog interrupts an evaluation that runs past the time limit.
    std::thread m_watchdog;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_quit = false;
    qint64 m_deadline = 0; // steady-clock milliseconds; 0 when idle
    std::atomic<bool> m_timedOut{false};
    void watch();
    void arm();
    void disarm();
};

} // namespace harkel
