#pragma once

// The tokens clients send beside their store calls. Each is kept with the
// document its call stored and a digest of what the call sent, for a day: a
// store sent again after its reply was lost carries the same token and the
// same content, and is answered with that document instead of being stored
// a second time.

#include <QSqlDatabase>
#include <QString>

namespace harkel::server {

struct StoreTokenUse {
    enum class Kind {
        New,     // no call stored under the token yet
        Stored,  // the same user's same call stored serialID under it
        Foreign, // another user, method or form type holds it
        Altered, // the same user's call of the method on the form type, but
                 // with other content, stored serialID under it
    };
    Kind kind = Kind::New;
    qint64 serialID = 0;
};

// The digest of what a store call sent: the id, the form type and the
// fields' text.
QString StoreCallDigest(qint64 serialID, const QString &formType, const QString &fieldsJson);

// What the token names for the user's call of the method on the form type
// with content of the digest. Throws harkel::Error on a database failure.
StoreTokenUse lookUpStoreToken(QSqlDatabase &db, const QString &token, const QString &userId, const QString &method,
                               const QString &formType, const QString &digest);

// Keeps the token with the document the call stored, and forgets the tokens
// kept longer than a day. The caller holds the write transaction, so that
// the token is kept exactly when the document is stored. Throws
// harkel::Error on a database failure.
void keepStoreToken(QSqlDatabase &db, const QString &token, const QString &userId, const QString &method,
                    const QString &formType, const QString &digest, qint64 serialID);

} // namespace harkel::server
