#pragma once

// The server profiles of the settings file, and where that file lives.

#include "core/EncDec.h"

#include <QString>
#include <QStringList>

namespace harkel {

// The fixed password of the settings file.
QString GetSettingsKey();

// The settings file "fenwa.dat": in the program's folder when that folder is
// writable, otherwise in the user's configuration folder.
QString GetSettingsFileName();

namespace detail {
// The rule of GetSettingsFileName with the two folders given.
QString ChooseSettingsFileName(const QString &programDir, const QString &userConfigDir);
} // namespace detail

// One server profile of the settings file (a section of its key-value text)
// and the list of profile names. Every operation reads the file anew.
//
// A settings file that cannot be read or decrypted gives no profiles and the
// defaults; ErrorMessage() then holds the Persian text to show. Such a file
// is left alone until a profile is saved: a corrupt file is then copied to
// "<name>.corrupt-<time>" and replaced by one holding the saved profile; a
// file that cannot be opened is never replaced.
class TSysInfo {
public:
    TSysInfo();
    explicit TSysInfo(const QString &FileName);

    // The profile names read at creation, each followed by CR LF.
    void GetSections(QString &Sections) const;
    const QStringList &SectionList() const { return FSections; }

    const QString &SysName() const { return FSysName; }
    void SetSysName(const QString &Value) { FSysName = Value; }
    qint32 HostPort() const { return FHostPort; }
    void SetHostPort(qint32 Value) { FHostPort = Value; }
    const QString &HostName() const { return FHostName; }
    void SetHostName(const QString &Value) { FHostName = Value; }
    const QString &HostUserName() const { return FHostUserName; }
    void SetHostUserName(const QString &Value) { FHostUserName = Value; }

    // The current profile's name. Setting it loads the profile's values, or
    // the defaults (empty, "localhost", 501, empty) for a missing profile.
    const QString &Section() const { return FSection; }
    void SetSection(const QString &Value);

    // Writes SysName, HostName, HostPort, HostUserName and HostPass under the
    // current section, keeping the other sections and keys. False on failure,
    // with ErrorMessage() set. The name list is not updated.
    bool Save(const QString &HostPass);

    // Copies SysName, HostPort, HostName and HostUserName.
    void Assign(const TSysInfo &ASysInfo);

    const QString &FileName() const { return FFileName; }
    // The Persian text of the last failure to read or write the file; empty
    // when the last operation succeeded.
    const QString &ErrorMessage() const { return FErrorMessage; }

private:
    // Reads the file into Store; false (with ErrorMessage set) on failure.
    bool Read(KeyValueStore &Store, bool &Corrupt);

    QString FSysName;
    qint32 FHostPort = 501;
    QString FHostName = QStringLiteral("localhost");
    QString FHostUserName;
    QString FSection;
    QStringList FSections;
    TdmEncDec dmEncDec;
    QString FFileName;
    QString FErrorMessage;
};

} // namespace harkel
