#pragma once

// Records to JSON text for the server and the server's JSON replies back to
// records. Nothing here throws for bad input: Marshall returns the empty text
// and UnMarshall false, each with ErrorMessage set. Each call keeps its own
// error collector, so instances may be used from several threads.

#include "records/SerializeForms.h"

#include <QByteArray>
#include <QString>

class QIODevice;

namespace harkel {

class TSerialize {
public:
    // The JSON of the last call: the built form after Marshall, the parsed
    // reply after UnMarshall (null when the reply was not JSON).
    const TJson &Json() const { return FJson; }

    QString Marshall(const TDocData &Doc, QString &ErrorMessage);
    QString Marshall(const TDocFields &Fields, QString &ErrorMessage);
    QString Marshall(const TDocList &List, QString &ErrorMessage);
    QString Marshall(const TCodingList &List, QString &ErrorMessage);
    QString Marshall(const TClientSetting &Settings, QString &ErrorMessage);
    QString Marshall(const TCodingItem &CodingItem, QString &ErrorMessage);
    QString Marshall(const TPermissionAry &PermissionAry, QString &ErrorMessage);
    QString Marshall(const TAuthorizedCodeAry &AuthorizedCodeAry, QString &ErrorMessage);
    QString Marshall(const TAccessLevelElementAry &AccessLevelElementAry, QString &ErrorMessage);
    QString Marshall(const TRole_UserList &Role_UserList, QString &ErrorMessage);
    QString Marshall(const TStringsArray &StringsArray, QString &ErrorMessage);
    QString Marshall(const TDashboardParams &Dashboard, QString &ErrorMessage);
    QString Marshall(const TNTTParams &Fields, QString &ErrorMessage);
    QString Marshall(const TNTTRow &NTTRow, QString &ErrorMessage);
    QString Marshall(const TCodeFieldsDefAry &CodeFieldsDefAry, QString &ErrorMessage);

    bool UnMarshall(TDocData &Data, const QString &strJSON, QString &ErrorMessage);
    bool UnMarshall(TDocFields &Data, const QString &strJSON, QString &ErrorMessage);
    bool UnMarshall(TDocList &Data, const QString &strJSON, QString &ErrorMessage);
    bool UnMarshall(TCodingList &Data, const QString &strJSON, QString &ErrorMessage);
    bool UnMarshall(TClientSetting &Data, const QString &strJSON, QString &ErrorMessage);
    bool UnMarshall(TCodingItem &CodingItem, const QString &strJSON, QString &ErrorMessage);
    bool UnMarshall(TPermissionAry &PermissionAry, const QString &strJSON, QString &ErrorMessage);
    bool UnMarshall(TAuthorizedCodeAry &AuthorizedCodeAry, const QString &strJSON, QString &ErrorMessage);
    bool UnMarshall(TAccessLevelElementAry &AccessLevelElementAry, const QString &strJSON, QString &ErrorMessage);
    bool UnMarshall(TRole_UserList &Role_UserList, const QString &strJSON, QString &ErrorMessage);
    bool UnMarshall(TStringsArray &StringsArray, const QString &strJSON, QString &ErrorMessage);
    bool UnMarshall(TDashboardParams &Dashboard, const QString &strJSON, QString &ErrorMessage);
    bool UnMarshall(TNTTParams &Fields, const QString &strJSON, QString &ErrorMessage);
    bool UnMarshall(TNTTRow &NTTRow, const QString &strJSON, QString &ErrorMessage);
    bool UnMarshall(TCodeFieldsDefAry &CodeFieldsDefAry, const QString &strJSON, QString &ErrorMessage);

private:
    template <typename T>
    QString MarshallAs(const T &record, QString &ErrorMessage, bool prefixed);
    template <typename T>
    bool UnMarshallAs(T &record, const QString &strJSON, QString &ErrorMessage, TSchema::RecordRule rule,
                      bool prefixed);

    TJson FJson;
};

// Reads the source from its position to its end into target (emptied first)
// in blocks of 61440 bytes, stopping after the first short read. False when
// the source cannot be read.
bool CopyStreamToMemoryStream(QIODevice &source, QByteArray &target);

} // namespace harkel
