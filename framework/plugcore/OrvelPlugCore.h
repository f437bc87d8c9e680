#pragma once

// The contract between the program and its plug-in packages: the plug-in
// base class, the description a package carries ("Const" and four images),
// and the manager that loads one package at a time.
//
// A package is a shared library built with quessa_add_plugin(). It holds one
// class derived from TCustomPlugIn and says QUESSA_PACKAGE(ThatClass) once;
// the macro exports the package's start-up and shutdown entry points, which
// the manager calls right after loading and right before unloading. No
// exception crosses between a package and the program: the entry points and
// the plug-in's constructor and Exec are wrapped in the package and report
// failure as a result with a message.

#include "variant/VariantDictionary.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#if defined(QUESSA_LIBRARY)
#define QUESSA_EXPORT Q_DECL_EXPORT
#else
#define QUESSA_EXPORT Q_DECL_IMPORT
#endif

class QAction;

namespace harkel {

// Raised to the package when its ABI differs from the program's.
inline constexpr int QUESSA_ABI_VERSION = 1;

// The empty GUID as text.
inline const QString GUID_EMPTY_STR = QStringLiteral("{00000000-0000-0000-0000-000000000000}");

enum class TButtonSize { bsSmall, bsLarge };

// One resource embedded in a package by quessa_add_plugin().
struct QuessaResource {
    const char *name;
    const unsigned char *data;
    std::size_t size;
};

class TCustomPlugIn;

// A plug-in class as the host sees it: the class functions that describe the
// plug-in from its package's resources, and the virtual constructor. One
// lives in each package, made by QUESSA_PACKAGE; the host refers to it by
// pointer (TCustomPlugInClass is that pointer's type, named as the host uses
// it).
struct QUESSA_EXPORT TCustomPlugInClassInfo {
    // Filled in the package; each function catches everything and reports a
    // failure through its result and the message buffer.
    const char *className;
    TCustomPlugIn *(*create)(char *error, std::size_t errorSize);
    bool (*exec)(TCustomPlugIn *plugIn, TVariantDictionary *params, char *error, std::size_t errorSize);
    const QuessaResource *(*resources)();

    // The module that holds the class: its handle and full path.
    quintptr Handle() const;
    QString PlugInFileName() const;

    // The values of the package's "Const" text. Each call reads it anew.
    // Throws harkel::Error when the package has no "Const".
    QString Caption() const;
    QUuid GUID() const;
    QString GUIPath() const;
    TButtonSize ImageSize() const;
    QString Kind() const;
    double Order() const;
    QUuid PlugGUID() const;
    QString PlugInName() const;
    QString PublishDate() const;
    QString Version() const;

    // The images "Image16", "Image16_d", "Image32" and "Image32_d"; a missing
    // one gives a white image of 16x16 or 32x32. The image is a deep copy.
    void GetImage(QImage &image) const;
    void GetDisabledImage(QImage &image) const;
    void GetLargeImage(QImage &image) const;
    void GetDisabledLargeImage(QImage &image) const;

    // The virtual constructor: a new instance owned by the manager's
    // application owner. Throws harkel::Error when the constructor fails.
    TCustomPlugIn *Create() const;
    // Runs the instance's Exec; a failure comes back as harkel::Error with
    // the plug-in's message.
    void Exec(TCustomPlugIn *plugIn, TVariantDictionary &Params) const;

private:
    QString ConstValue(const char *key) const;
    QUuid GuidValue(const char *key) const;
    void LoadImage(const char *name, int size, QImage &image) const;
};
using TCustomPlugInClass = const TCustomPlugInClassInfo *;

// The base of every plug-in class.
class QUESSA_EXPORT TCustomPlugIn : public QObject {
    Q_OBJECT
public:
    // Instances are made through TCustomPlugInClassInfo::Create, which gives
    // them the manager's application owner as parent.
    TCustomPlugIn();
    ~TCustomPlugIn() override;

    // The host's action that runs this instance; not owned.
    QAction *Action() const { return FAction; }
    void SetAction(QAction *action) { FAction = action; }

    // Runs the plug-in with the host's parameter bag, which it may read and
    // change. The base does nothing.
    virtual void Exec(TVariantDictionary &Params);

private:
    QAction *FAction = nullptr;
};

// The reading of a package's "Const" text, kept apart for tests: the text
// decoded by its byte-order mark (UTF-8, UTF-16 LE or BE; UTF-8 without a
// mark), lines ended by CR, LF or CR LF, the key before the first "="
// matched without regard to case, the first match counting, a missing key
// giving the empty text.
QUESSA_EXPORT QString DecodeConstText(const QByteArray &bytes);
QUESSA_EXPORT QString ConstTextValue(const QString &text, const QString &key);
// A GUID in braces, exactly 38 characters; anything else is the empty GUID.
QUESSA_EXPORT QUuid ParseStrictGuid(const QString &text);

// Loads one plug-in package at a time and learns its plug-in class.
class QUESSA_EXPORT TPlugInManager {
public:
    TPlugInManager();
    virtual ~TPlugInManager();
    TPlugInManager(const TPlugInManager &) = delete;
    TPlugInManager &operator=(const TPlugInManager &) = delete;

    // Loads the package (unloading the current one first, unless it is the
    // same file), runs its start-up code and expects it to register its
    // class. On any failure the manager is left empty and ErrorMessage says
    // why.
    bool LoadAPlugIn(const QString &FileName, QString &ErrorMessage);
    bool LoadAPlugIn(const QString &FileName);
    // Calls the before-unload callbacks, frees every object under the
    // application owner (the package's instances and what it made), runs its
    // shutdown code, takes the package's own types out of Qt's type registry
    // and unloads it; the package is then gone from the process (logged on
    // "harkel.plugcore" when it is not), so that loading its file again reads
    // the file anew. Safe when nothing is loaded, and when the package's
    // shutdown code calls back into the manager.
    void UnLoad();
    // Called at the start of every unload, while the package is still
    // there, as long as context lives: whoever holds something taken from a
    // package (an instance, a report, a form) lets go of it here.
    void AddBeforeUnload(QObject *context, std::function<void()> callback);

    const QString &FileName() const { return FFileName; }
    // An address inside the loaded package's code (its start-up entry
    // point), by which the host finds what the package registered; null
    // when none is loaded.
    const void *PackageAddress() const;
    TCustomPlugInClass PlugInClass() const { return FPlugInClass; }
    // A package registers by setting its class; setting none unloads the
    // current package.
    void SetPlugInClass(TCustomPlugInClass Value);

    // The parent of every plug-in instance and of any object a package makes
    // to live as long as it is loaded.
    QObject *ApplicationOwner() const { return FOwner; }

private:
    void Release(); // dlclose and forget, without shutdown code

    QString FFileName;
    QByteArray FPath; // the absolute path the package was loaded from
    void *FHandle = nullptr;
    TCustomPlugInClass FPlugInClass = nullptr;
    QObject *FOwner;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> FBeforeUnload;
    bool FLoading = false;
    bool FUnloading = false;
};

// The one manager of the program, shared with every package. Created when
// the library starts and freed (reading nullptr afterwards) when it stops.
QUESSA_EXPORT extern TPlugInManager *PluginManager;
QUESSA_EXPORT void OrvelPlugCoreStartup();
QUESSA_EXPORT void OrvelPlugCoreShutdown();

// ---- what a package compiles in (through QUESSA_PACKAGE)

namespace quessa_detail {

QUESSA_EXPORT void CopyMessage(const char *text, char *error, std::size_t errorSize);

template <typename Plugin>
TCustomPlugIn *CreatePlugIn(char *error, std::size_t errorSize) noexcept
{
    try {
        return new Plugin();
    } catch (const std::exception &e) {
        CopyMessage(e.what(), error, errorSize);
    } catch (...) {
        CopyMessage("unknown error", error, errorSize);
    }
    return nullptr;
}

template <typename Plugin>
bool ExecPlugIn(TCustomPlugIn *plugIn, TVariantDictionary *params, char *error, std::size_t errorSize) noexcept
{
    try {
        plugIn->Exec(*params);
        return true;
    } catch (const std::exception &e) {
        CopyMessage(e.what(), error, errorSize);
    } catch (...) {
        CopyMessage("unknown error", error, errorSize);
    }
    return false;
}

} // namespace quessa_detail
} // namespace harkel

// Generated by quessa_add_plugin() in each package.
extern "C" const harkel::QuessaResource *quessa_package_resources();

// QUESSA_PACKAGE(Class) makes a package of Class. QUESSA_PACKAGE_WITH also
// takes the package's own start-up and shutdown code (functions with no
// arguments that may throw); start-up runs after the class is registered,
// and when it fails the manager drops the class and the package again.
#define QUESSA_PACKAGE_WITH(Class, startup, shutdown)                                                                  \
    static const harkel::TCustomPlugInClassInfo quessa_class_info{#Class, &harkel::quessa_detail::CreatePlugIn<Class>, \
                                                                  &harkel::quessa_detail::ExecPlugIn<Class>,           \
                                                                  &quessa_package_resources};                          \
    extern "C" Q_DECL_EXPORT int quessa_abi_version()                                                                  \
    {                                                                                                                  \
        return harkel::QUESSA_ABI_VERSION;                                                                             \
    }                                                                                                                  \
    extern "C" Q_DECL_EXPORT bool quessa_package_init(char *error, std::size_t errorSize) noexcept                     \
    {                                                                                                                  \
        try {                                                                                                          \
            harkel::PluginManager->SetPlugInClass(&quessa_class_info);                                                 \
            startup();                                                                                                 \
            return true;                                                                                               \
        } catch (const std::exception &e) {                                                                            \
            harkel::quessa_detail::CopyMessage(e.what(), error, errorSize);                                            \
        } catch (...) {                                                                                                \
            harkel::quessa_detail::CopyMessage("unknown error", error, errorSize);                                     \
        }                                                                                                              \
        return false;                                                                                                  \
    }                                                                                                                  \
    extern "C" Q_DECL_EXPORT void quessa_package_fini() noexcept                                                       \
    {                                                                                                                  \
        try {                                                                                                          \
            shutdown();                                                                                                \
        } catch (...) {                                                                                                \
        }                                                                                                              \
    }

#define QUESSA_PACKAGE(Class)                                                                                          \
    QUESSA_PACKAGE_WITH(                                                                                               \
        Class, [] {}, [] {})
