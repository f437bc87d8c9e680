#pragma once

// The program-wide list of script function modules. Every report prepared
// after a module is registered can call its functions; names are matched
// without regard to case.

#include <QJSValue>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

namespace harkel {

struct ScriptParameter {
    QString name;
    QVariant defaultValue; // invalid: the argument is required
};

// Receives the function's name in upper case and the arguments, with the
// declared defaults filled in. Throws harkel::Error to fail the script.
using ScriptFunctionHandler = std::function<QVariant(const QString &upperName, const QJSValueList &args)>;

struct ScriptFunction {
    QString name;
    QString syntax;
    QString category;
    QString description;
    QList<ScriptParameter> parameters;
    ScriptFunctionHandler handler;
};

class ScriptFunctionRegistry {
public:
    // Adds or replaces a module's functions. The registration belongs to the
    // library whose code calls this (a plug-in package, or the program).
    static void registerModule(const QString &module, const QList<ScriptFunction> &functions);
    static void unregisterModule(const QString &module);
    // Takes back every registration made by the code of one library, given
    // by any address inside it: the plug-in host calls it before a package
    // is unloaded, so that no function of the package outlives its code.
    static void unregisterModulesOf(const void *addressInLibrary);
    static bool isRegistered(const QString &module);
    // Every function of every module, in registration order.
    static QList<ScriptFunction> functions();
};

} // namespace harkel
