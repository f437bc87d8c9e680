// TdmMain: the code trees, code partitions, the report-side coding provider,
// relations and code relations.

#include "core/dmMain.h"

namespace harkel {

qint32 TdmMain::SetCodingItem(qint32 CodeTypeID, const TCodingItem &CodingItem, TCodingItem &NewCodingItem,
                              QString &ErrorMessage)
{
    qint32 result = -1;
    ServerOperation(ErrorMessage, true, [&](TZTServerMethodsClient &proxy) {
        const QString json = Marshall(CodingItem, ErrorMessage);
        if (!ErrorMessage.isEmpty())
            return;
        QString newJson;
        const qint32 code = proxy.SetCodingItem(CodeTypeID, json, newJson, ErrorMessage);
        // The page copies the returned item into its tree on 0 and 1: a blank
        // one, without a version, would make every later save of that code
        // conflict. On the other codes no item is needed.
        QString readError;
        if (!ReadReply(newJson, NewCodingItem, readError) && (code == 0 || code == 1)) {
            ErrorMessage = readError;
            return;
        }
        result = code;
    });
    return result;
}

QString TdmMain::AddCodingItem(qint32 CodeTypeID, const QString &Num, const QString &Title, QString &Version,
                               QString &ErrorMessage, const QString &ParentNum)
{
    return CallServer(ErrorMessage, true, QString(), [&](TZTServerMethodsClient &p) {
        return p.AddCodingItem(CodeTypeID, Num, Title, Version, ErrorMessage, ParentNum);
    });
}

bool TdmMain::DelCodingItem(qint32 CodeTypeID, const QString &Num, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false,
                      [&](TZTServerMethodsClient &p) { return p.DelCodingItem(CodeTypeID, Num, ErrorMessage); });
}

void TdmMain::GetCodeTypes(QStringList &str)
{
    QString ignored;
    ServerOperation(ignored, false, [&](TZTServerMethodsClient &proxy) {
        QString codeTypes;
        proxy.GetCodeTypes(codeTypes);
        str = TextLines(codeTypes);
    });
}

bool TdmMain::GetCodePartitions(qint32 CodeTypeID, QString &CodeTypeTitle, QString &FirstIndexes, QString &Lens,
                                QString &ErrorMessage)
{
    return CallServer(ErrorMessage, true, false, [&](TZTServerMethodsClient &p) {
        return p.GetCodePartitions(CodeTypeID, CodeTypeTitle, FirstIndexes, Lens, ErrorMessage);
    });
}

void TdmMain::OnGetCoding4Rep(QObject *, qint32 CodeTypeID, TCodingList &CodingList, QString &ErrorMessage,
                              bool Authorized, const QString &Mask, const QString &TitleMask, qint32 RelKeyCodeTypeID,
                              const QString &RelKeyNum, const QString &RelationID, const QString &OnlyLevels,
                              bool OnlyActive)
{
    GetCodingList(CodeTypeID, CodingList, ErrorMessage, Authorized, Mask, TitleMask, RelKeyCodeTypeID, RelKeyNum,
                  RelationID, OnlyLevels, OnlyActive);
}

void TdmMain::GetRelations(TStringsArray &Relations, QString &ErrorMessage)
{
    ServerOperation(ErrorMessage, false, [&](TZTServerMethodsClient &proxy) {
        QString json;
        proxy.GetRelations(json, ErrorMessage);
        // A server text is the outcome, and the rows stay as they were.
        if (ErrorMessage.isEmpty())
            ReadReply(json, Relations, ErrorMessage);
    });
}

void TdmMain::GetCodeRelations(TStringsArray &CodeRelations, QString &ErrorMessage)
{
    ServerOperation(ErrorMessage, false, [&](TZTServerMethodsClient &proxy) {
        QString json;
        proxy.GetCodeRelations(json, ErrorMessage);
        if (ErrorMessage.isEmpty())
            ReadReply(json, CodeRelations, ErrorMessage);
    });
}

// The six relation edits differ only in the server method they call. One
// that reaches no server is not allowed: the caller hands Allow in as true.
#define HARKEL_RELATION_EDIT(NAME)                                                                                     \
    void TdmMain::NAME(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage, qint32 &ErrorCode)            \
    {                                                                                                                  \
        if (!ServerOperation(ErrorMessage, false,                                                                      \
                             [&](TZTServerMethodsClient &p) { p.NAME(ID, Fields, Allow, ErrorMessage, ErrorCode); }))  \
            Allow = false;                                                                                             \
    }
HARKEL_RELATION_EDIT(RelationInsert)
HARKEL_RELATION_EDIT(RelationUpdate)
HARKEL_RELATION_EDIT(RelationDelete)
HARKEL_RELATION_EDIT(CodeRelationInsert)
HARKEL_RELATION_EDIT(CodeRelationUpdate)
HARKEL_RELATION_EDIT(CodeRelationDelete)
#undef HARKEL_RELATION_EDIT

} // namespace harkel
