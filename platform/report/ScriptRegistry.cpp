#include "report/ScriptRegistry.h"

#include <QMutex>
#include <QMutexLocker>

namespace harkel {

namespace {
struct Registry {
    QMutex mutex;
    QList<std::pair<QString, QList<ScriptFunction>>> modules;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}
} // namespace

void ScriptFunctionRegistry::registerModule(const QString &module, const QList<ScriptFunction> &functions)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    for (auto &entry : r.modules) {
        if (entry.first == module) {
            entry.second = functions;
            return;
        }
    }
    r.modules.append({module, functions});
}

void ScriptFunctionRegistry::unregisterModule(const QString &module)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.modules.removeIf([&](const auto &entry) { return entry.first == module; });
}

bool ScriptFunctionRegistry::isRegistered(const QString &module)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    for (const auto &entry : r.modules)
        if (entry.first == module)
            return true;
    return false;
}

QList<ScriptFunction> ScriptFunctionRegistry::functions()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    QList<ScriptFunction> all;
    for (const auto &entry : r.modules)
        all += entry.second;
    return all;
}

} // namespace harkel
