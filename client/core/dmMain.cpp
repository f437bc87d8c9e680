#include "core/dmMain.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace harkel {

namespace {

const QString kFileName = QStringLiteral("fenwa.dat");
const QString kSysName = QStringLiteral("SysName");
const QString kHostName = QStringLiteral("HostName");
const QString kHostPort = QStringLiteral("HostPort");
const QString kHostUserName = QStringLiteral("HostUserName");
const QString kHostPass = QStringLiteral("HostPass");
const QString kDefaultHost = QStringLiteral("localhost");
constexpr qint32 kDefaultPort = 501;

} // namespace

QString GetSettingsKey()
{
    return QStringLiteral("k9Tq2Wm4Zr7Lb8Nx3Vc");
}

QString detail::ChooseSettingsFileName(const QString &programDir, const QString &userConfigDir)
{
    const QFileInfo program(programDir);
    const QString dir = program.isDir() && program.isWritable() ? programDir : userConfigDir;
    return QDir(dir).filePath(kFileName);
}

QString GetSettingsFileName()
{
    return detail::ChooseSettingsFileName(QCoreApplication::applicationDirPath(),
                                          QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

TSysInfo::TSysInfo() : TSysInfo(GetSettingsFileName())
{
}

TSysInfo::TSysInfo(const QString &FileName) : FFileName(FileName)
{
    KeyValueStore store;
    bool corrupt = false;
    if (Read(store, corrupt))
        FSections = store.Sections();
}

void TSysInfo::GetSections(QString &Sections) const
{
    Sections.clear();
    for (const QString &name : FSections)
        Sections += name + QStringLiteral("\r\n");
}

void TSysInfo::SetSection(const QString &Value)
{
    FSection = Value;
    KeyValueStore store;
    bool corrupt = false;
    Read(store, corrupt);
    FSysName = store.ReadString(Value, kSysName, QString());
    FHostName = store.ReadString(Value, kHostName, kDefaultHost);
    FHostPort = store.ReadInteger(Value, kHostPort, kDefaultPort);
    FHostUserName = store.ReadString(Value, kHostUserName, QString());
}

bool TSysInfo::Save(const QString &HostPass)
{
    KeyValueStore store;
    bool corrupt = false;
    if (!Read(store, corrupt)) {
        if (!corrupt)
            return false;
        // Keep the damaged file's bytes before a fresh file replaces it.
        const QString copy = FFileName + QStringLiteral(".corrupt-") +
                             QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
        if (!QFile::copy(FFileName, copy)) {
            FErrorMessage = QString::fromUtf8("از فایل خراب تنظیمات نسخهٔ پشتیبان «%1» ساخته نشد؛ "
                                              "فایل دست نخورده ماند.")
                                .arg(QDir::toNativeSeparators(copy));
            return false;
        }
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    try {
        store.WriteString(FSection, kSysName, FSysName);
        store.WriteString(FSection, kHostName, FHostName);
        store.WriteInteger(FSection, kHostPort, FHostPort);
        store.WriteString(FSection, kHostUserName, FHostUserName);
        store.WriteString(FSection, kHostPass, HostPass);
        dmEncDec.EncryptMemIni(GetSettingsKey(), store, FFileName);
    } catch (const Error &e) {
        FErrorMessage = e.message();
        return false;
    }
    FErrorMessage.clear();
    return true;
}

void TSysInfo::Assign(const TSysInfo &ASysInfo)
{
    FSysName = ASysInfo.FSysName;
    FHostPort = ASysInfo.FHostPort;
    FHostName = ASysInfo.FHostName;
    FHostUserName = ASysInfo.FHostUserName;
}

bool TSysInfo::Read(KeyValueStore &Store, bool &Corrupt)
{
    try {
        dmEncDec.DecryptMemIni(GetSettingsKey(), Store, FFileName);
    } catch (const SettingsFileError &e) {
        Store.Clear();
        Corrupt = e.Corrupt();
        FErrorMessage = e.message();
        return false;
    } catch (const Error &e) { // the cipher library failed: nothing is known of the file
        Store.Clear();
        Corrupt = false;
        FErrorMessage = e.message();
        return false;
    }
    FErrorMessage.clear();
    return true;
}

} // namespace harkel
