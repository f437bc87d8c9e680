#include "OrvelPlugCore.h"

#include "text/FarsiText.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaType>
#include <QPointer>
#include <QStringConverter>

#include <dlfcn.h>

#include <cctype>
#include <cstring>
#include <vector>

namespace harkel {

Q_LOGGING_CATEGORY(lcPlugCore, "harkel.plugcore")

TPlugInManager *PluginManager = nullptr;

namespace {

constexpr std::size_t kErrorSize = 1024;

// How many ids of Qt's type registry this manager has emptied so far. The
// registry reuses an emptied id for the next type, so a run of empty ids is
// never longer than this unless others empty ids too.
int g_forgottenMetaTypes = 0;

// Takes out of Qt's type registry every type whose description (its
// QMetaTypeInterface, with the type's name) lies in the package: a package
// enters its own types when it puts them in a QVariant, registers them or
// uses a pointer to its QObject class as a metatype. The registry keeps
// those pointers, which would dangle once the package is unmapped; looking
// up any type by name, or registering the same type when the package is
// loaded again, would read them.
void ForgetMetaTypesOf(void *handle)
{
    Dl_info package{};
    const void *entry = dlsym(handle, "quessa_abi_version");
    if (!entry || !dladdr(entry, &package) || !package.dli_fbase)
        return;
    // The registry gives no count of its ids: they run from User + 1, with
    // gaps only where a type was taken out, so the scan stops after a run of
    // empty ids longer than any such gap can be.
    const int maxGap = 256 + g_forgottenMetaTypes;
    int gap = 0;
    for (int id = QMetaType::User + 1; gap <= maxGap; ++id) {
        if (!QMetaType::isRegistered(id)) {
            ++gap;
            continue;
        }
        gap = 0;
        const QMetaType type(id);
        Dl_info owner{};
        if (dladdr(type.iface(), &owner) && owner.dli_fbase == package.dli_fbase) {
            QMetaType::unregisterMetaType(type);
            ++g_forgottenMetaTypes;
        }
    }
}

QByteArray Resource(const TCustomPlugInClassInfo &cls, const char *name, bool &found)
{
    found = false;
    if (!cls.resources)
        return {};
    for (const QuessaResource *r = cls.resources(); r && r->name; ++r) {
        if (std::strcmp(r->name, name) == 0) {
            found = true;
            // A deep copy: the package may be unloaded while the bytes are used.
            return QByteArray(reinterpret_cast<const char *>(r->data), qsizetype(r->size));
        }
    }
    return {};
}

} // namespace

namespace quessa_detail {

void CopyMessage(const char *text, char *error, std::size_t errorSize)
{
    if (!error || errorSize == 0)
        return;
    std::strncpy(error, text ? text : "", errorSize - 1);
    error[errorSize - 1] = '\0';
    // Never end inside a UTF-8 sequence.
    std::size_t n = std::strlen(error);
    if (n == errorSize - 1) {
        std::size_t start = n;
        while (start > 0 && (static_cast<unsigned char>(error[start - 1]) & 0xC0) == 0x80)
            --start;
        if (start > 0) {
            const auto lead = static_cast<unsigned char>(error[start - 1]);
            const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (n - (start - 1) < length)
                error[start - 1] = '\0';
        }
    }
}

} // namespace quessa_detail

// ---- "Const"

QString DecodeConstText(const QByteArray &bytes)
{
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        if (*encoding == QStringConverter::Utf16LE || *encoding == QStringConverter::Utf16BE ||
            *encoding == QStringConverter::Utf8) {
            QString text = decoder.decode(bytes);
            if (text.startsWith(QChar(0xFEFF)))
                text.remove(0, 1);
            return text;
        }
    }
    return QString::fromUtf8(bytes); // no mark: UTF-8
}

QString ConstTextValue(const QString &text, const QString &key)
{
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n'))
            ++end;
        const QStringView line = QStringView(text).mid(start, end - start);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).toString();
        if (end < text.size() && text.at(end) == QLatin1Char('\r') && end + 1 < text.size() &&
            text.at(end + 1) == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    return {};
}

QUuid ParseStrictGuid(const QString &text)
{
    if (text.size() != 38 || !text.startsWith(QLatin1Char('{')) || !text.endsWith(QLatin1Char('}')))
        return {};
    // QUuid reads the 36 characters between the braces; check each group's
    // shape so that nothing else passes.
    for (qsizetype i = 1; i < 37; ++i) {
        const QChar c = text.at(i);
        const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
        if (hyphen ? c != QLatin1Char('-') : !isxdigit(c.unicode() < 128 ? int(c.unicode()) : 0))
            return {};
    }
    return QUuid::fromString(text);
}

// ---- the class functions

quintptr TCustomPlugInClassInfo::Handle() const
{
    Dl_info info{};
    if (!dladdr(this, &info) || !info.dli_fname)
        return 0;
    // The handle of a module already loaded, without keeping a reference.
    void *handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL);
    if (handle)
        dlclose(handle);
    return quintptr(handle);
}

QString TCustomPlugInClassInfo::PlugInFileName() const
{
    Dl_info info{};
    if (!dladdr(this, &info) || !info.dli_fname)
        return {};
    // The whole path: a shortened one could not be loaded again.
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

QString TCustomPlugInClassInfo::ConstValue(const char *key) const
{
    bool found = false;
    const QByteArray bytes = Resource(*this, "Const", found);
    if (!found)
        throw Error(QStringLiteral("منبع «Const» در بستهٔ %1 یافت نشد").arg(LeftToRightIsolate(PlugInFileName())));
    return ConstTextValue(DecodeConstText(bytes), QString::fromLatin1(key));
}

QUuid TCustomPlugInClassInfo::GuidValue(const char *key) const
{
    const QString value = ConstValue(key);
    if (value.trimmed().isEmpty())
        return {};
    return ParseStrictGuid(value);
}

QString TCustomPlugInClassInfo::Caption() const
{
    return ConstValue("Caption");
}

QUuid TCustomPlugInClassInfo::GUID() const
{
    return GuidValue("GUID");
}

QString TCustomPlugInClassInfo::GUIPath() const
{
    return ConstValue("GUIPath");
}

TButtonSize TCustomPlugInClassInfo::ImageSize() const
{
    return SameText(ConstValue("ImageSize"), QStringLiteral("small")) ? TButtonSize::bsSmall : TButtonSize::bsLarge;
}

QString TCustomPlugInClassInfo::Kind() const
{
    return ConstValue("Kind");
}

double TCustomPlugInClassInfo::Order() const
{
    bool ok = false;
    const double order = LatinDigits(ConstValue("Order")).trimmed().toDouble(&ok);
    return ok ? order : 0;
}

QUuid TCustomPlugInClassInfo::PlugGUID() const
{
    return GuidValue("PlugGUID");
}

QString TCustomPlugInClassInfo::PlugInName() const
{
    return ConstValue("Name");
}

QString TCustomPlugInClassInfo::PublishDate() const
{
    return ConstValue("PublishDate");
}

QString TCustomPlugInClassInfo::Version() const
{
    return ConstValue("Version");
}

void TCustomPlugInClassInfo::LoadImage(const char *name, int size, QImage &image) const
{
    bool found = false;
    const QByteArray bytes = Resource(*this, name, found);
    if (found && image.loadFromData(bytes))
        return;
    image = QImage(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
}

void TCustomPlugInClassInfo::GetImage(QImage &image) const
{
    LoadImage("Image16", 16, image);
}

void TCustomPlugInClassInfo::GetDisabledImage(QImage &image) const
{
    LoadImage("Image16_d", 16, image);
}

void TCustomPlugInClassInfo::GetLargeImage(QImage &image) const
{
    LoadImage("Image32", 32, image);
}

void TCustomPlugInClassInfo::GetDisabledLargeImage(QImage &image) const
{
    LoadImage("Image32_d", 32, image);
}

TCustomPlugIn *TCustomPlugInClassInfo::Create() const
{
    char error[kErrorSize] = {};
    TCustomPlugIn *plugIn = create ? create(error, sizeof error) : nullptr;
    if (!plugIn)
        throw Error(
            QStringLiteral("ساخت افزونهٔ %1 ممکن نشد: %2").arg(QString::fromUtf8(className), QString::fromUtf8(error)));
    if (PluginManager)
        plugIn->setParent(PluginManager->ApplicationOwner());
    return plugIn;
}

void TCustomPlugInClassInfo::Exec(TCustomPlugIn *plugIn, TVariantDictionary &Params) const
{
    char error[kErrorSize] = {};
    if (!plugIn || !exec || !exec(plugIn, &Params, error, sizeof error))
        throw Error(QString::fromUtf8(error));
}

// ---- the base class

TCustomPlugIn::TCustomPlugIn() = default;
TCustomPlugIn::~TCustomPlugIn() = default;

void TCustomPlugIn::Exec(TVariantDictionary &)
{
}

// ---- the manager

TPlugInManager::TPlugInManager() : FOwner(new QObject)
{
}

TPlugInManager::~TPlugInManager()
{
    UnLoad();
    delete FOwner;
}

bool TPlugInManager::LoadAPlugIn(const QString &FileName)
{
    QString ignored;
    return LoadAPlugIn(FileName, ignored);
}

bool TPlugInManager::LoadAPlugIn(const QString &FileName, QString &ErrorMessage)
{
    ErrorMessage.clear();
    if (FileName.isEmpty()) {
        ErrorMessage = QStringLiteral("نام فایل بسته داده نشده است");
        return false;
    }
    if (FileName == FFileName)
        return true;
    UnLoad();

    // An absolute path, so the loader looks nowhere else.
    const QByteArray path = QFile::encodeName(QFileInfo(FileName).absoluteFilePath());
    dlerror();
    FHandle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) {
        const char *error = dlerror();
        ErrorMessage = QString::fromLocal8Bit(error ? error : "dlopen failed");
        return false;
    }
    FPath = path;

    using AbiFn = int (*)();
    using InitFn = bool (*)(char *, std::size_t);
    const auto abi = reinterpret_cast<AbiFn>(dlsym(FHandle, "quessa_abi_version"));
    const auto init = reinterpret_cast<InitFn>(dlsym(FHandle, "quessa_package_init"));
    if (!abi || !init || abi() != QUESSA_ABI_VERSION) {
        ErrorMessage =
            QStringLiteral("فایل %1 بستهٔ افزونهٔ سازگار با این نسخهٔ برنامه نیست").arg(LeftToRightIsolate(FileName));
        Release();
        return false;
    }

    char error[kErrorSize] = {};
    FLoading = true;
    const bool started = init(error, sizeof error);
    FLoading = false;
    if (!started) {
        // Whatever the package registered before it failed goes with it.
        ErrorMessage = QString::fromUtf8(error);
        UnLoad();
        return false;
    }
    if (!FPlugInClass) {
        UnLoad();
        ErrorMessage = QStringLiteral("BPL is loaded but PlugClass Not Assigned");
        return false;
    }
    FFileName = FileName;
    return true;
}

void TPlugInManager::UnLoad()
{
    if (!FHandle || FUnloading)
        return;
    FUnloading = true;
    // Whoever holds something taken from the package lets go of it first.
    for (const auto &[context, callback] : std::vector(FBeforeUnload)) {
        if (context && callback)
            callback();
    }
    // Then everything under the owner goes, last first: only one package is
    // loaded at a time, so all of it came from this one (its instances, and
    // any object it gave the owner, of its own classes or of Qt's). Guarded,
    // since freeing one object may free another.
    QList<QPointer<QObject>> children;
    for (QObject *child : FOwner->children())
        children.append(child);
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        delete it->data();
    using FiniFn = void (*)();
    if (const auto fini = reinterpret_cast<FiniFn>(dlsym(FHandle, "quessa_package_fini")))
        fini();
    Release();
    FUnloading = false;
}

const void *TPlugInManager::PackageAddress() const
{
    return FHandle ? dlsym(FHandle, "quessa_package_init") : nullptr;
}

void TPlugInManager::AddBeforeUnload(QObject *context, std::function<void()> callback)
{
    FBeforeUnload.emplace_back(context, std::move(callback));
}

void TPlugInManager::Release()
{
    if (FHandle) {
        ForgetMetaTypesOf(FHandle);
        dlclose(FHandle);
        // A package that stays mapped keeps its old code: loading its file
        // again, after an update for example, would give the old version.
        if (void *stays = dlopen(FPath.constData(), RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL)) {
            dlclose(stays);
            qCWarning(lcPlugCore).noquote() << "The package" << QFile::decodeName(FPath)
                                            << "is still loaded after unloading it; a new version of its file is "
                                               "not loaded before the program starts again.";
        }
    }
    FHandle = nullptr;
    FPath.clear();
    FPlugInClass = nullptr;
    FFileName.clear();
}

void TPlugInManager::SetPlugInClass(TCustomPlugInClass Value)
{
    // While a package starts, dropping its class must not unload the code
    // that is running; the load then fails for want of a class.
    if (!Value && !FLoading)
        UnLoad();
    FPlugInClass = Value;
}

// ---- start-up and shutdown of the library

void OrvelPlugCoreStartup()
{
    if (!PluginManager)
        PluginManager = new TPlugInManager;
}

void OrvelPlugCoreShutdown()
{
    delete PluginManager;
    PluginManager = nullptr;
}

namespace {
// The library's own start-up and shutdown. The library is linked by the
// program, so it is loaded once and this runs once each way.
struct Lifetime {
    Lifetime() { OrvelPlugCoreStartup(); }
    ~Lifetime() { OrvelPlugCoreShutdown(); }
} lifetime;
} // namespace

} // namespace harkel
