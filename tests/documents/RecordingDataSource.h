#pragma once

// A data source that keeps a few documents in memory and records every call
// it gets, for the tests of the document manager.

#include "documents/DataSources.h"

#include <QSet>
#include <QStringList>

#include <map>
#include <vector>

namespace harkel::test {

class TRecordingDataSource : public TDataSource {
public:
    // The stored ids of each category of the document type, in order; other
    // types have no documents.
    std::map<TDocCategory, std::vector<qint64>> Ids;
    QString DocType = QStringLiteral("Voucher");
    // The calls, one text each: "GetDoc(5 dcTemp naNext lock)", "UnLockDocAll(105)".
    QStringList Calls;
    // Ids whose naGoto read finds nothing (gone on the server).
    QSet<qint64> Gone;
    // Ids whose state is revoked.
    QSet<qint64> Revoked;
    // Ids at the edges of their category answer the move past the edge
    // with themselves instead of -1.
    bool SameAtTheEdge = false;
    // The answers of the store operations; an id below 1 fails with the text.
    qint64 StoreAnswer = 500;
    bool DeleteAnswer = true;
    bool RevokeAnswer = true;
    QString FailureText = QStringLiteral("خطای سرور");

    // The lock id handed out with a locked document.
    static qint64 LockOf(qint64 SerialID) { return 1000 + SerialID; }
    // The calls made since the last Take, which it forgets.
    QStringList Take();
    // The UnLockDocAll calls among the calls since the last Take.
    QStringList TakeUnlocks();

    qint64 Clone(const QString &FormType, const TDocFields &DocFields) override;
    bool Delete(qint64 SerialID, const QString &FormType) override;
    bool ExportDocs(const QString &, TDocCategory, const QStringList &, const TDocFields &, const QString &) override
    {
        return false;
    }
    qint64 GetDoc(qint64 SerialID, const QString &FormType, TDocCategory DocCategory, TNavAction NavAction,
                  TDocData &DocData, qint64 &ZTDocID, QString &ErrorMessage, bool LockDoc) override;
    void GetDocList(const QString &FormType, TDocCategory DocCategory, const TDocFields &Filter,
                    TDocList &DocList) override;
    qint64 GetEdgyDocID(const QString &FormType, TDocCategory DocCategory, TNavAction NavAction,
                        QString &ErrorMessage) override;
    bool Revoke(qint64 SerialID, const QString &FormType) override;
    qint64 Save(qint64 SerialID, const QString &FormType, const TDocFields &DocFields) override;
    bool SaveImportResult(const QString &, QString &) override { return false; }
    bool SaveSampleFile4Import(const QString &, const QStringList &, const QString &) override { return false; }
    qint64 TempSave(qint64 SerialID, const QString &FormType, const TDocFields &DocFields) override;
    bool UnLockDocAll(qint64 ExceptZTDocID) override;
    bool SetDocAttach(qint64 SerialID, const QString &FormType, const QByteArray &DocAttach,
                      const QString &Extension) override;
    bool GetDocAttach(qint64 SerialID, const QString &FormType, QByteArray &DocAttach, QString &Extension) override;
    bool DeleteDocAttach(qint64 SerialID, const QString &FormType) override;

    // Puts a text in ErrorMessage, as an earlier failed call would have.
    void SetStaleText() { FErrorMessage = QStringLiteral("متن کهنه"); }

private:
    qint64 Store(const char *name, qint64 SerialID);
    void Record(const QString &call) { Calls << call; }
    int m_taken = 0;
};

} // namespace harkel::test
