#pragma once

// Jalali date functions for report scripts: TodayAsJalali, Num2Jalali and
// Miladi2Jalali, registered as one module of the report layer's script
// function registry.

#include "report/ScriptRegistry.h"

#include <QJSValue>
#include <QList>
#include <QString>
#include <QVariant>

namespace harkel {

class TFunctions {
public:
    // The module's name in the registry.
    static QString moduleName();
    // The three functions in their order, with syntax, category and description.
    static QList<ScriptFunction> functions();
};

// Adds TFunctions to the registry: every report prepared afterwards can call
// the three functions.
void RegisterScriptFunctions();
void UnregisterScriptFunctions();

// The call handler: the name in upper case and the arguments with their
// defaults filled in. Throws harkel::Error when an argument cannot be read.
QVariant CallJalaliFunction(const QString &upperName, const QJSValueList &args);

} // namespace harkel
