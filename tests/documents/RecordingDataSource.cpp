/*
 * Keeps documents in memory for the document-manager tests and records each call as one text in
 * Calls. Take and TakeUnlocks return only the calls made since the previous take. GetDoc and
 * GetEdgyDocID read Ids by category, but only for the form type DocType. Navigation assumes each
 * id list is in ascending order, because it searches with upper_bound and lower_bound. The store,
 * delete and revoke methods answer from fields the test sets, and on failure they put FailureText
 * in FErrorMessage.
 */
#include "RecordingDataSource.h"

#include <algorithm>

namespace harkel::test {

namespace {
QString Lock(bool locked)
{
    // Gives the " lock" suffix of a recorded GetDoc, as in "GetDoc(5 dcTemp naNext lock)", or
    // nothing when no lock is asked.
    return locked ? QStringLiteral(" lock") : QString();
}
} // namespace

QStringList TRecordingDataSource::Take()
{
    // Returns the calls from m_taken onward and moves m_taken to the end. For example, with 5
    // calls and m_taken 3, it returns calls 3 and 4 and sets m_taken to 5.
    const QStringList calls = Calls.mid(m_taken);
    m_taken = int(Calls.size());
    return calls;
}

QStringList TRecordingDataSource::TakeUnlocks()
{
    QStringList unlocks;
    // It consumes every call through Take, so other calls made since the last take are dropped as
    // well.
    for (const QString &call : Take())
        if (call.startsWith(QLatin1String("UnLockDocAll")))
            unlocks << call;
    return unlocks;
}

qint64 TRecordingDataSource::Store(const char *name, qint64 SerialID)
{
    // The call is recorded before the answer is checked, so a failed store still shows in Calls.
    Record(QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(SerialID));
    // An answer of 0 or below counts as a failure. The answer itself is returned unchanged either
    // way.
    if (StoreAnswer < 1)
        FErrorMessage = FailureText;
    return StoreAnswer;
}

qint64 TRecordingDataSource::Clone(const QString &, const TDocFields &)
{
    // A clone has no serial yet, so it is recorded as "Clone(0)".
    return Store("Clone", 0);
}

bool TRecordingDataSource::Delete(qint64 SerialID, const QString &)
{
    Record(QStringLiteral("Delete(%1)").arg(SerialID));
    if (!DeleteAnswer) {
        FErrorMessage = FailureText;
        return false;
    }
    // A successful delete removes the id only from the temporary category. operator[] makes an
    // empty dcTemp list if there was none.
    std::erase(Ids[TDocCategory::dcTemp], SerialID);
    return true;
}

qint64 TRecordingDataSource::GetDoc(qint64 SerialID, const QString &FormType, TDocCategory DocCategory,
                                    TNavAction NavAction, TDocData &DocData, qint64 &ZTDocID, QString &ErrorMessage,
                                    bool LockDoc)
{
    Record(QStringLiteral("GetDoc(%1 %2 %3%4)")
               .arg(SerialID)
               .arg(EnumName(DocCategory), EnumName(NavAction), Lock(LockDoc)));
    // Any other form type gets an empty list, so every navigation on it ends in -1. The list is
    // copied, so the lookup below works on this snapshot.
    const std::vector<qint64> ids = FormType == DocType ? Ids[DocCategory] : std::vector<qint64>();
    qint64 found = -1;
    switch (NavAction) {
    case TNavAction::naGoto:
        // naGoto finds an id only if it is listed and not in Gone.
        if (std::find(ids.begin(), ids.end(), SerialID) != ids.end() && !Gone.contains(SerialID))
            found = SerialID;
        break;
    case TNavAction::naFirst:
        found = ids.empty() ? -1 : ids.front();
        break;
    case TNavAction::naLast:
        found = ids.empty() ? -1 : ids.back();
        break;
    case TNavAction::naNext: {
        // naNext takes the first id greater than SerialID. With ids {3, 5, 8}, from 5 it gives 8,
        // and from 4 it gives 5. From 8 there is none, so it gives -1, or 8 itself when
        // SameAtTheEdge is set.
        const auto it = std::upper_bound(ids.begin(), ids.end(), SerialID);
        found = it != ids.end() ? *it : (SameAtTheEdge ? SerialID : -1);
        break;
    }
    case TNavAction::naPrior: {
        // lower_bound points at the first id not below SerialID, and the id before it is the
        // largest smaller one. In {3, 5, 8}, from 5 it gives 3. From 3 it hits the edge case.
        const auto it = std::lower_bound(ids.begin(), ids.end(), SerialID);
        found = it != ids.begin() ? *(it - 1) : (SameAtTheEdge ? SerialID : -1);
        break;
    }
    }
    if (found == -1) {
        // ErrorMessage is written only on failure; a successful read leaves it as it was.
        ErrorMessage = QStringLiteral("پیدا نشد");
        return -1;
    }
    // The data is cleared first so that fields from an earlier read do not stay behind.
    DocData.Clear();
    DocData.SetSerialID(found);
    // The state comes only from Revoked. This lets a test revoke an id and then read it back as
    // revoked.
    DocData.SetState(Revoked.contains(found) ? TDocState::dsRevoked : TDocState::dsNormal);
    DocData.SetDescription(QStringLiteral("سند %1").arg(found));
    DocData.DocFields().Add(QStringLiteral("DocNo"), Variant(QString::number(found)));
    DocData.DocFields().Add(QStringLiteral("Description"), Variant(QStringLiteral("سند %1").arg(found)));
    // A locked read hands back LockOf(found), for example 1005 for document 5; an unlocked read
    // gives -1.
    ZTDocID = LockDoc ? LockOf(found) : -1;
    return found;
}

void TRecordingDataSource::GetDocList(const QString &, TDocCategory DocCategory, const TDocFields &, TDocList &DocList)
{
    // Only this method clears FErrorMessage. The store methods set it on failure and otherwise
    // leave it alone, so the stale text from SetStaleText survives them.
    FErrorMessage.clear();
    Record(QStringLiteral("GetDocList(%1)").arg(EnumName(DocCategory)));
    DocList.clear();
    // The list ignores the form type and Revoked: it lists every id of the category, each with a
    // normal state.
    for (qint64 id : Ids[DocCategory])
        DocList.append(TDocListItem{id, 0, QStringLiteral("سند %1").arg(id), QString(), 0, TDocState::dsNormal});
}

qint64 TRecordingDataSource::GetEdgyDocID(const QString &FormType, TDocCategory DocCategory, TNavAction NavAction,
                                          QString &ErrorMessage)
{
    Record(QStringLiteral("GetEdgyDocID(%1 %2)").arg(EnumName(DocCategory), EnumName(NavAction)));
    // The same form-type check as in GetDoc, so another type reads as empty.
    const std::vector<qint64> ids = FormType == DocType ? Ids[DocCategory] : std::vector<qint64>();
    if (ids.empty()) {
        ErrorMessage = QStringLiteral("خالی");
        return -1;
    }
    // Any action other than naFirst gives the last id.
    return NavAction == TNavAction::naFirst ? ids.front() : ids.back();
}

bool TRecordingDataSource::Revoke(qint64 SerialID, const QString &)
{
    Record(QStringLiteral("Revoke(%1)").arg(SerialID));
    if (!RevokeAnswer) {
        FErrorMessage = FailureText;
        return false;
    }
    // GetDoc reports ids added here as dsRevoked.
    Revoked.insert(SerialID);
    return true;
}

qint64 TRecordingDataSource::Save(qint64 SerialID, const QString &, const TDocFields &)
{
    return Store("Save", SerialID);
}

qint64 TRecordingDataSource::TempSave(qint64 SerialID, const QString &, const TDocFields &)
{
    return Store("TempSave", SerialID);
}

bool TRecordingDataSource::UnLockDocAll(qint64 ExceptZTDocID)
{
    // Always reports success; the id that was kept locked is visible only in the recorded text.
    Record(QStringLiteral("UnLockDocAll(%1)").arg(ExceptZTDocID));
    return true;
}

bool TRecordingDataSource::SetDocAttach(qint64 SerialID, const QString &, const QByteArray &, const QString &)
{
    // The attachment methods only record the call and report success.
    Record(QStringLiteral("SetDocAttach(%1)").arg(SerialID));
    return true;
}

bool TRecordingDataSource::GetDocAttach(qint64 SerialID, const QString &, QByteArray &, QString &)
{
    Record(QStringLiteral("GetDocAttach(%1)").arg(SerialID));
    return true;
}

bool TRecordingDataSource::DeleteDocAttach(qint64 SerialID, const QString &)
{
    Record(QStringLiteral("DeleteDocAttach(%1)").arg(SerialID));
    return true;
}

} // namespace harkel::test
