// TdmMain: the dashboard, the tables for export, base tables and their rows,
// reports, registered and packed items, document-type scripts and versions.

#include "core/dmMain.h"

namespace harkel {

using namespace dmMainText;

bool TdmMain::GetDashboard(TDashboardParams &Dashboard, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false, [&](TZTServerMethodsClient &p) {
        QString json;
        // The server call must succeed before ReadReply decodes the JSON into Dashboard, and a
        // failed decode also returns false.
        return p.GetDashboard(json, ErrorMessage) && ReadReply(json, Dashboard, ErrorMessage);
    });
}

bool TdmMain::UpdateDashboard(QString &ErrorMessage)
{
    // Only asks the server to act; nothing comes back but the flag and ErrorMessage.
    return CallServer(ErrorMessage, false, false,
                      [&](TZTServerMethodsClient &p) { return p.UpdateDashboard(ErrorMessage); });
}

bool TdmMain::UpdateDashboard4ARep(const QString &, QString &)
{
    return false;
}

bool TdmMain::GetTablesName4Export(QStringList &TablesName, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false, [&](TZTServerMethodsClient &p) {
        QString names;
        // TablesName is assigned whether or not the call succeeded. GetRegBaseTables differs: it
        // leaves its list untouched on failure.
        const bool ok = p.GetTablesName4Export(names, ErrorMessage);
        TablesName = TextLines(names);
        return ok;
    });
}

bool TdmMain::SetTable4Export(const QString &TableName, QString &ErrorMessage)
{
    // This call, GetReportSQL and GetZTDocsFieldsName pass true as the second argument, where the
    // neighbouring calls pass false.
    return CallServer(ErrorMessage, true, false,
                      [&](TZTServerMethodsClient &p) { return p.SetTable4Export(TableName, ErrorMessage); });
}

void TdmMain::GetReportSQL(const QString &RepCode, const QString &FilterParameters, QString &SQL, QString &ErrorMessage)
{
    // ServerOperation's result is dropped, so the caller has only SQL and ErrorMessage to go on
    // and must check ErrorMessage before using SQL.
    ServerOperation(ErrorMessage, true,
                    [&](TZTServerMethodsClient &p) { p.GetReportSQL(RepCode, FilterParameters, SQL, ErrorMessage); });
}

bool TdmMain::GetZTDocsFieldsName(QString &ZTDocsFieldsName, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, true, false,
                      [&](TZTServerMethodsClient &p) { return p.GetZTDocsFieldsName(ZTDocsFieldsName, ErrorMessage); });
}

bool TdmMain::SetCodeFieldsDef(const QString &DocCode, const QString &jsonCodeFieldsDef, QString &ErrorMessage)
{
    // jsonCodeFieldsDef is sent as ready-made text. No Marshall step runs here, so its shape is up
    // to the caller.
    return CallServer(ErrorMessage, false, false, [&](TZTServerMethodsClient &p) {
        return p.SetCodeFieldsDef(DocCode, jsonCodeFieldsDef, ErrorMessage);
    });
}

bool TdmMain::GetScripts(const QString &FormType, QString &FormTitle, QString &jsonConsistency, QString &jsonJournal,
                         QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false, [&](TZTServerMethodsClient &p) {
        // FormTitle and both scripts come back as raw JSON text for the caller to parse.
        // SetConsistencyScript and SetJournalScript send each script back separately under the
        // same FormType.
        return p.GetScripts(FormType, FormTitle, jsonConsistency, jsonJournal, ErrorMessage);
    });
}

bool TdmMain::SetConsistencyScript(const QString &FormType, const QString &jsonConsistency, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false, [&](TZTServerMethodsClient &p) {
        return p.SetConsistencyScript(FormType, jsonConsistency, ErrorMessage);
    });
}

bool TdmMain::SetJournalScript(const QString &FormType, const QString &jsonJournal, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false, [&](TZTServerMethodsClient &p) {
        return p.SetJournalScript(FormType, jsonJournal, ErrorMessage);
    });
}

void TdmMain::LoadReport(const QString &RepCode, QString &strJSON, QString &ErrorMessage)
{
    // The report travels as raw JSON in both directions. With no return value, the caller has only
    // strJSON and ErrorMessage to judge the outcome.
    ServerOperation(ErrorMessage, false,
                    [&](TZTServerMethodsClient &p) { p.LoadReport(RepCode, strJSON, ErrorMessage); });
}

void TdmMain::SaveReport(const QString &RepCode, const QString &strJSON, QString &ErrorMessage)
{
    ServerOperation(ErrorMessage, false,
                    [&](TZTServerMethodsClient &p) { p.SaveReport(RepCode, strJSON, ErrorMessage); });
}

void TdmMain::LoadBaseTable(qint32 GroupCode, qint32 TableCode, QString &strJSON, QString &ErrorMessage)
{
    // A base table is addressed by the pair GroupCode and TableCode, the same pair that
    // RegBaseTable and DelBaseTable take.
    ServerOperation(ErrorMessage, false,
                    [&](TZTServerMethodsClient &p) { p.LoadBaseTable(GroupCode, TableCode, strJSON, ErrorMessage); });
}

void TdmMain::SaveBaseTable(qint32 GroupCode, qint32 TableCode, const QString &strJSON, QString &ErrorMessage)
{
    ServerOperation(ErrorMessage, false,
                    [&](TZTServerMethodsClient &p) { p.SaveBaseTable(GroupCode, TableCode, strJSON, ErrorMessage); });
}

bool TdmMain::RegBaseTable(qint32 GroupCode, qint32 TableCode, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false,
                      [&](TZTServerMethodsClient &p) { return p.RegBaseTable(GroupCode, TableCode, ErrorMessage); });
}

bool TdmMain::DelBaseTable(qint32 GroupCode, qint32 TableCode, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false,
                      [&](TZTServerMethodsClient &p) { return p.DelBaseTable(GroupCode, TableCode, ErrorMessage); });
}

bool TdmMain::GetRegBaseTables(QStringList &BTList, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false, [&](TZTServerMethodsClient &p) {
        QString list;
        // BTList is assigned only after success, so a failed call leaves it as it was.
        if (!p.GetRegBaseTables(list, ErrorMessage))
            return false;
        BTList = TextLines(list);
        return true;
    });
}

bool TdmMain::GetRegDocs(QStringList &Captions, QStringList &JVer, QStringList &CVer, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false, [&](TZTServerMethodsClient &p) {
        QString captions, jVer, cVer;
        // The three texts are split separately, and nothing here checks that Captions, JVer and
        // CVer end up the same length.
        if (!p.GetRegDocs(captions, jVer, cVer, ErrorMessage))
            return false;
        Captions = TextLines(captions);
        JVer = TextLines(jVer);
        CVer = TextLines(cVer);
        return true;
    });
}

bool TdmMain::GetRegReps(QStringList &Captions, QStringList &BTVer, QStringList &SVer, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false, [&](TZTServerMethodsClient &p) {
        QString captions, btVer, sVer;
        // Same shape as GetRegDocs: the outputs are written only after the call succeeds, and each
        // list is split on its own.
        if (!p.GetRegReps(captions, btVer, sVer, ErrorMessage))
            return false;
        Captions = TextLines(captions);
        BTVer = TextLines(btVer);
        SVer = TextLines(sVer);
        return true;
    });
}

qint32 TdmMain::CheckDocRepReg(const QString &ItemName, QString &ItemCaption, QString &ErrorMessage)
{
    // The integer result comes straight from the server call, which also fills ItemCaption.
    return CallServer(ErrorMessage, false, qint32(0),
                      [&](TZTServerMethodsClient &p) { return p.CheckDocRepReg(ItemName, ItemCaption, ErrorMessage); });
}

bool TdmMain::RegDocRep(const QString &ItemName, const QString &ItemCaption, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false,
                      [&](TZTServerMethodsClient &p) { return p.RegDocRep(ItemName, ItemCaption, ErrorMessage); });
}

bool TdmMain::DelDocRep(const QString &ItemName, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false,
                      [&](TZTServerMethodsClient &p) { return p.DelDocRep(ItemName, ErrorMessage); });
}

void TdmMain::GetDocRepList(QString &DocList, QString &RepList, QString &ErrorMessage)
{
    // ErrorMessage is not handed to the server method, so only ServerOperation itself can set it.
    // DocList and RepList come back as single texts, not split into lines.
    ServerOperation(ErrorMessage, false, [&](TZTServerMethodsClient &p) { p.GetDocRepList(DocList, RepList); });
}

bool TdmMain::PackDoc(const QString &ItemName, QString &Pack, QString &ErrorMessage, const QString &ItemCaption,
                      qint32 ViewOrder, const QString &jsonConsistency, const QString &jsonJournal)
{
    return CallServer(ErrorMessage, false, false, [&](TZTServerMethodsClient &p) {
        // The caption, view order and both scripts go into the server call, which fills Pack.
        // PackRep does the same with a single report JSON.
        return p.PackDoc(ItemName, Pack, ErrorMessage, ItemCaption, ViewOrder, jsonConsistency, jsonJournal);
    });
}

bool TdmMain::PackRep(const QString &ItemName, QString &Pack, QString &ErrorMessage, const QString &ItemCaption,
                      qint32 ViewOrder, const QString &jsonReport)
{
    return CallServer(ErrorMessage, false, false, [&](TZTServerMethodsClient &p) {
        return p.PackRep(ItemName, Pack, ErrorMessage, ItemCaption, ViewOrder, jsonReport);
    });
}

bool TdmMain::MountDocRepPack(const QString &Pack, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false,
                      [&](TZTServerMethodsClient &p) { return p.MountDocRepPack(Pack, ErrorMessage); });
}

bool TdmMain::GetPackVersion(const QString &ItemName, QString &Version, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false,
                      [&](TZTServerMethodsClient &p) { return p.GetPackVersion(ItemName, Version, ErrorMessage); });
}

bool TdmMain::GetDbVer(QString &DBVer, QString &ErrorMessage)
{
    return CallServer(ErrorMessage, false, false,
                      [&](TZTServerMethodsClient &p) { return p.GetDbVer(DBVer, ErrorMessage); });
}

bool TdmMain::GetAppServerVersion(QString &Version, QString &ErrorMessage)
{
    // The server method called is GetAppVersion; only this wrapper's name differs.
    return CallServer(ErrorMessage, false, false,
                      [&](TZTServerMethodsClient &p) { return p.GetAppVersion(Version, ErrorMessage); });
}

// NTTInsert (with its script) and NTTUpdate (without).
qint32 TdmMain::StoreNTTRow(const QString *Script, const TNTTParams &Fields, TNTTRow &NTTRow, QString &Report)
{
    // The result when a record cannot be written.
    constexpr qint32 kUnwritable = 4;
    // Report carries both the failure text and the server's report. A marshalling failure is
    // judged on trimmed text, so whitespace alone is not an error. Fields is checked before
    // NTTRow, and either failure returns 4 without calling the server. Report then reads like
    // "<JsonConversionFailed> (Fields), <writeError>".
    return CallServer(Report, false, qint32(-1), [&](TZTServerMethodsClient &p) {
        QString writeError;
        const QString jsonFields = Marshall(Fields, writeError);
        if (!writeError.trimmed().isEmpty()) {
            Report = QStringLiteral("%1 (%2), %3").arg(JsonConversionFailed, QStringLiteral("Fields"), writeError);
            return kUnwritable;
        }
        // jsonRow is not const because the server call writes the stored row back into it, and
        // that text is then decoded into NTTRow.
        QString jsonRow = Marshall(NTTRow, writeError);
        if (!writeError.trimmed().isEmpty()) {
            Report = QStringLiteral("%1 (%2), %3").arg(JsonConversionFailed, QStringLiteral("NTTRow"), writeError);
            return kUnwritable;
        }
        // A non-null Script selects NTTInsert with that script, and a null one selects NTTUpdate.
        // Only code 0 decodes the reply into NTTRow, so on any other code NTTRow keeps its values
        // and the code passes through.
        const qint32 code =
            Script ? p.NTTInsert(*Script, jsonFields, jsonRow, Report) : p.NTTUpdate(jsonFields, jsonRow, Report);
        // A stored row that does not read back is a failure the caller must see.
        if (code == 0 && !ReadReply(jsonRow, NTTRow, Report))
            return qint32(-1);
        return code;
    });
}

qint32 TdmMain::NTTInsert(const QString &Script, const TNTTParams &Fields, TNTTRow &NTTRow, QString &Report)
{
    // Passing the script's address marks this as an insert; NTTUpdate passes nullptr instead.
    return StoreNTTRow(&Script, Fields, NTTRow, Report);
}

qint32 TdmMain::NTTUpdate(const TNTTParams &Fields, TNTTRow &NTTRow, QString &Report)
{
    return StoreNTTRow(nullptr, Fields, NTTRow, Report);
}

qint32 TdmMain::NTTDelete(qint64 NTTID, QString &Report)
{
    // Deletion needs only the numeric ID, so nothing is marshalled and the server's code is
    // returned as is.
    return CallServer(Report, false, qint32(-1), [&](TZTServerMethodsClient &p) { return p.NTTDelete(NTTID, Report); });
}

} // namespace harkel
