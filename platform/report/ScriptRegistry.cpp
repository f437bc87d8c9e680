/*
 * Keeps one program-wide list of named function modules, each tagged with the load address of the
 * library whose code registered it. registerModule finds that library from its own return address,
 * and registering a known name again replaces its functions and owner in place. Modules are
 * removed by name, or together by any address inside their library. functions() joins all modules
 * in list order, and every public call holds the registry's mutex.
 */
#include "report/ScriptRegistry.h"

#include <QMutex>
#include <QMutexLocker>

#include <dlfcn.h>

namespace harkel {

namespace {
struct Module {
    QString name;
    QList<ScriptFunction> functions;
    const void *library = nullptr; // the load address of the library that registered it
};

struct Registry {
    QMutex mutex;
    QList<Module> modules;
};

// The load address of the library (program or shared object) holding code.
const void *LibraryOf(const void *code)
{
    Dl_info info{};
    // A null address or a failed dladdr gives null, and registerModule stores that null as the
    // module's library.
    return code && dladdr(code, &info) ? info.dli_fbase : nullptr;
}

Registry &registry()
{
    // A function-local static is built on first use, and C++ makes that first construction
    // thread-safe.
    static Registry instance;
    return instance;
}
} // namespace

__attribute__((noinline)) void ScriptFunctionRegistry::registerModule(const QString &module,
                                                                      const QList<ScriptFunction> &functions)
{
    // The return address lies in the caller's code; noinline keeps this frame from being folded
    // into the caller, so the address is not the caller's own return address.
    const void *library = LibraryOf(__builtin_return_address(0));
    // Deep copies: a package's name may be text its own library holds.
    const QString name(module.constData(), module.size());
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    for (Module &entry : r.modules) {
        if (entry.name == name) {
            // Replacing in place keeps the module's first position, so functions() order does not
            // change.
            entry.functions = functions;
            entry.library = library;
            return;
        }
    }
    r.modules.append({name, functions, library});
}

void ScriptFunctionRegistry::unregisterModule(const QString &module)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.modules.removeIf([&](const Module &entry) { return entry.name == module; });
}

void ScriptFunctionRegistry::unregisterModulesOf(const void *addressInLibrary)
{
    const void *library = LibraryOf(addressInLibrary);
    if (!library)
        return;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    // A module stored with a null library is never removed here, because a null library returns
    // above.
    r.modules.removeIf([&](const Module &entry) { return entry.library == library; });
}

bool ScriptFunctionRegistry::isRegistered(const QString &module)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    for (const Module &entry : r.modules)
        if (entry.name == module)
            return true;
    return false;
}

QList<ScriptFunction> ScriptFunctionRegistry::functions()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    QList<ScriptFunction> all;
    for (const Module &entry : r.modules)
        all += entry.functions;
    return all;
}

} // namespace harkel
