#include "MethodRights.h"

#include "AccessRights.h"
#include "CodeStore.h"
#include "ProviderParams.h"
#include "ServerContext.h"

#include "records/DocContent.h"
#include "records/Serialize.h"
#include "rpc/RpcErrors.h"
#include "rpc/ServerMethods.h"

#include <QHash>

#include <algorithm>

namespace harkel::server {

namespace {

const QString kMain = QStringLiteral("Main");

// One way to hold a right: every one of the actions of the item.
struct Grant {
    QString item;
    QStringList actions;
};

// What a call needs of its caller: nothing, the administrator, or at least
// one of the grants.
struct Need {
    enum class Kind { Open, Administrator, Item };
    Kind kind = Kind::Open;
    QList<Grant> anyOf;
};

Need open()
{
    return {};
}

Need administrator()
{
    return {Need::Kind::Administrator, {}};
}

// The right of any one of the tools.
Need tool(std::initializer_list<QString> items)
{
    Need need{Need::Kind::Item, {}};
    for (const QString &item : items)
        need.anyOf.append({item, {kMain}});
    return need;
}

Need tool(const QString &item)
{
    return tool({item});
}

// A document type's right: its "Main" (the page opens) and every action of
// one of the alternatives.
Need document(const QString &formType, const QList<QStringList> &anyOf = {{}})
{
    Need need{Need::Kind::Item, {}};
    for (const QStringList &actions : anyOf)
        need.anyOf.append({AccessRights::docItem(formType), QStringList{kMain} + actions});
    return need;
}

Need report(const QString &repCode)
{
    return tool(AccessRights::repItem(repCode));
}

// The tool whose right edits the codes of a type; an unknown type is the
// method's own refusal.
Need codeType(qint64 id, QSqlDatabase &db)
{
    const std::optional<CodeType> type = CodeStore(db).codeType(id);
    return type ? tool(type->rightItem) : open();
}

// A document stored anew (SerialID 0) comes from the New category with
// "NewDoc", from a clone (temporary only) or from an import; an update from
// the save action or an import.
Need store(const MethodCall &call, const char *action, bool clone)
{
    const QString save = QString::fromLatin1(action);
    const QString formType = call.text(1);
    if (call.integer(0) != 0)
        return document(formType, {{save}, {QStringLiteral("Import")}});
    QList<QStringList> anyOf{{QStringLiteral("NewDoc"), save}, {QStringLiteral("Import")}};
    if (clone)
        anyOf.append({QStringLiteral("Clone")});
    return document(formType, anyOf);
}

using NeedOf = Need (*)(const MethodCall &, QSqlDatabase &);

struct MethodRule {
    const char *method;
    NeedOf need;
    // The code a refused call answers in a 32-bit result or in ErrorCode.
    qint64 refusedCode = -1;
    // Sets the other values a refused call answers, when the method has any.
    void (*refused)(MethodCall &) = nullptr;
};

Need openNeed(const MethodCall &, QSqlDatabase &)
{
    return open();
}

Need administratorNeed(const MethodCall &, QSqlDatabase &)
{
    return administrator();
}

Need userManagement(const MethodCall &, QSqlDatabase &)
{
    return tool(QStringLiteral("UserManagement"));
}

Need codeRelations(const MethodCall &, QSqlDatabase &)
{
    return tool(QStringLiteral("CodeRelations"));
}

Need codes(const MethodCall &call, QSqlDatabase &db)
{
    return codeType(call.integer(0), db);
}

// The form type is the first argument of these, the second of those that
// begin with the SerialID.
Need viewFirst(const MethodCall &call, QSqlDatabase &)
{
    return document(call.text(0));
}

Need viewSecond(const MethodCall &call, QSqlDatabase &)
{
    return document(call.text(1));
}

constexpr qint64 kAccessRefused = 10; // SaveAccessLevelInfo
constexpr qint64 kCodeRefused = 3;    // SetCodingItem
constexpr qint64 kRowRefused = 3;     // the base-table row methods
constexpr qint64 kRelationRefused = 7;

const MethodRule kRules[] = {
    // Sessions, versions and the settings every user reads after the login.
    {"CanUseZTServer", openNeed},
    {"Login", openNeed},
    {"ReLogin", openNeed},
    {"GetAppVersion", openNeed},
    {"GetDbVer", openNeed},
    {"GetClientSettingsStrFields", openNeed},
    {"GetOrganizationLogo", openNeed},
    // The server module's own events change nothing.
    {"DSServerModuleCreate", openNeed},
    {"DSServerModuleDestroy", openNeed},
    {"quRepBeforeOpen", openNeed},
    {"quRepFilterBeforeOpen", openNeed},

    // Documents: the document page of the form type.
    {"CheckDocConsistency", viewFirst, -1,
     // The level is an error level's name, which stops the save.
     [](MethodCall &call) { call.result = rpc::toStd(EnumName(TErrorLevel::elError)); }},
    {"GetDocList", viewFirst},
    {"GetEdgyDocID", viewFirst},
    {"IsDocLock", viewFirst},
    {"LockDoc", viewFirst},
    {"GetDoc", viewSecond},
    {"GetDocAttach", viewSecond},
    {"TempSaveDoc", [](const MethodCall &call, QSqlDatabase &) { return store(call, "TempSave", true); }},
    {"SaveDoc", [](const MethodCall &call, QSqlDatabase &) { return store(call, "Save", false); }},
    {"DeleteDoc",
     [](const MethodCall &call, QSqlDatabase &) { return document(call.text(1), {{QStringLiteral("Delete")}}); }},
    {"RevokeDoc",
     [](const MethodCall &call, QSqlDatabase &) { return document(call.text(1), {{QStringLiteral("Revoke")}}); }},
    {"SaveDocAttach",
     [](const MethodCall &call, QSqlDatabase &) { return document(call.text(1), {{QStringLiteral("AttachChange")}}); }},
    {"DeleteDocAttach",
     [](const MethodCall &call, QSqlDatabase &) { return document(call.text(1), {{QStringLiteral("AttachChange")}}); }},
    {"BatchSaveJournal",
     [](const MethodCall &call, QSqlDatabase &) { return document(call.text(0), {{QStringLiteral("Save")}}); }},
    // Only the caller's own locks go.
    {"UnLockDoc", openNeed},

    // Codes: the code lists serve every page; a change needs the code type's tool.
    {"GetCodeTypes", openNeed},
    {"GetCodePartitions", openNeed},
    {"GetCoding", openNeed},
    {"GetCodeFieldsDef", openNeed},
    {"SetCodingItem", codes, kCodeRefused,
     // A code item always comes back, an empty one on a refusal.
     [](MethodCall &call) {
         QString error;
         call.setText(2, TSerialize().Marshall(TCodingItem(), error));
     }},
    {"AddCodingItem", codes},
    {"DelCodingItem", codes},
    {"SetCodeFieldsDef", administratorNeed},

    // Relations and code relations.
    {"GetRelations", openNeed},
    {"GetCodeRelations", openNeed},
    {"RelationInsert", codeRelations, kRelationRefused},
    {"RelationUpdate", codeRelations, kRelationRefused},
    {"RelationDelete", codeRelations, kRelationRefused},
    {"CodeRelationInsert", codeRelations, kRelationRefused},
    {"CodeRelationUpdate", codeRelations, kRelationRefused},
    {"CodeRelationDelete", codeRelations, kRelationRefused},

    // Users, roles and passwords: the users page reads them; the event log's
    // user filter reads the names and ids of the users.
    {"GetUserList",
     [](const MethodCall &, QSqlDatabase &) {
         return tool({QStringLiteral("LogView"), QStringLiteral("UserManagement")});
     }},
    {"GetRole_UserList", userManagement},
    {"GetAccessLevelStruct", userManagement},
    {"GetAccessLevelInfo", userManagement},
    {"GetRolePermissions", userManagement},
    {"SaveAccessLevelInfo", userManagement, kAccessRefused},
    {"AddRole", userManagement},
    {"AddUser", userManagement},
    {"DeleteRole", userManagement},
    {"DeleteUser", userManagement},
    {"SetPassword", userManagement},
    {"SetSelfPassword", [](const MethodCall &, QSqlDatabase &) { return tool(QStringLiteral("ChangePassword")); }},

    // The registry: reading is open; registering, the rule documents and the
    // packs that install them are the administrator's. Making a pack reads
    // and writes nothing stored.
    {"GetDocRepList", openNeed},
    {"CheckDocRepReg", openNeed},
    {"GetRegDocs", openNeed},
    {"GetRegReps", openNeed},
    {"GetScripts", openNeed},
    {"GetPackVersion", openNeed},
    {"PackDoc", openNeed},
    {"PackRep", openNeed},
    {"RegDocRep", administratorNeed},
    {"DelDocRep", administratorNeed},
    {"SetConsistencyScript", administratorNeed},
    {"SetJournalScript", administratorNeed},
    {"MountDocRepPack", administratorNeed},

    // Reports.
    {"GetReportSQL", [](const MethodCall &call, QSqlDatabase &) { return report(call.text(0).trimmed()); }},
    {"LoadReport", openNeed},
    {"SaveReport", administratorNeed},
    {"GetZTDocsFieldsName", openNeed},

    // The dashboard. Its values are read by whoever sees the pane; the
    // recomputation has no button a user is shown, so it is the
    // administrator's, like the other writes no page offers.
    {"GetDashboard", openNeed},
    {"UpdateDashboard", administratorNeed},
    {"UpdateDashboard4ARep", administratorNeed},

    // Base tables: no page of the program edits them.
    {"GetRegBaseTables", openNeed},
    {"LoadBaseTable", openNeed},
    {"RegBaseTable", administratorNeed},
    {"DelBaseTable", administratorNeed},
    {"SaveBaseTable", administratorNeed},
    {"NTTInsert", administratorNeed, kRowRefused},
    {"NTTUpdate", administratorNeed, kRowRefused},
    {"NTTDelete", administratorNeed, kRowRefused},

    // The table export.
    {"GetTablesName4Export", openNeed},
    {"SetTable4Export", [](const MethodCall &, QSqlDatabase &) { return tool(QStringLiteral("ExportDbTables")); }},
};

const MethodRule *ruleOf(const QString &method)
{
    static const QHash<QString, const MethodRule *> rules = [] {
        QHash<QString, const MethodRule *> out;
        for (const MethodRule &rule : kRules) {
            Q_ASSERT_X(rpc::findServerMethod(QString::fromLatin1(rule.method)), "MethodRights", rule.method);
            out.insert(QString::fromLatin1(rule.method), &rule);
        }
        return out;
    }();
    return rules.value(method);
}

bool holds(QSqlDatabase &db, const Session &session, const Need &need)
{
    if (need.kind == Need::Kind::Open)
        return true;
    AccessRights rights(db);
    if (rights.isAdministrator(session.userId))
        return true;
    if (need.kind == Need::Kind::Administrator)
        return false;
    const TPermissionAry table = rights.ofUser(session.userId);
    return std::any_of(need.anyOf.begin(), need.anyOf.end(), [&](const Grant &grant) {
        return std::all_of(grant.actions.begin(), grant.actions.end(), [&](const QString &action) {
            return AccessRights::levelIn(table, grant.item, action) == 2;
        });
    });
}

// Answers the call as its method answers a failure.
void refuse(MethodCall &call, qint64 code)
{
    switch (call.method.result) {
    case rpc::WireType::B:
        call.result = false;
        break;
    case rpc::WireType::I32:
    case rpc::WireType::I64:
        call.result = code;
        break;
    case rpc::WireType::S:
    case rpc::WireType::Stream:
        call.result = "";
        break;
    default:
        call.result = nullptr;
        break;
    }
    for (const rpc::ParamSignature &p : call.method.params) {
        if (p.direction != rpc::Direction::InOut)
            continue;
        if (p.name == u"ErrorMessage" || p.name == u"Report")
            call.setText(p.ordinal, notPermittedText());
        else if (p.name == u"Allow")
            call.set(p.ordinal, false);
        else if (p.name == u"ErrorCode")
            call.set(p.ordinal, code);
    }
}

// A text parameter of a provider read as dspDoc reads it: by its exact name.
QString exactText(const rpc::RpcJson &params, const char *name)
{
    return params.is_object() && params.contains(name) && params.at(name).is_string()
               ? rpc::fromStd(params.at(name).get<std::string>())
               : QString();
}

} // namespace

QString notPermittedText()
{
    return QStringLiteral("شما مجاز به انجام این عملیات نیستید.");
}

bool admitMethod(MethodCall &call)
{
    const MethodRule *rule = ruleOf(call.method.name);
    QSqlDatabase db = call.context.database.connection();
    if (holds(db, call.session, rule ? rule->need(call, db) : administrator()))
        return true;
    refuse(call, rule ? rule->refusedCode : -1);
    if (rule && rule->refused)
        rule->refused(call);
    return false;
}

void admitDataset(Session &session, ServerContext &context, const QString &provider, const rpc::RpcJson &params)
{
    // The same rights as the pages the datasets serve.
    Need need = administrator();
    if (provider == u"dspDoc")
        need = document(exactText(params, "DocType"));
    else if (provider == u"dspRep" || provider == u"dspRepFilter")
        need = report(ProviderParams(params).text(QStringLiteral("RepCode")).trimmed());
    else if (provider == u"dspLog")
        need = tool(QStringLiteral("LogView"));
    else if (provider == u"dspTable4Export")
        need = tool(QStringLiteral("ExportDbTables"));
    QSqlDatabase db = context.database.connection();
    if (!holds(db, session, need))
        throw MethodError(rpc::ErrorCode::ServerError, notPermittedText());
}

} // namespace harkel::server
