/*
 * Maps each record kind to its JSON form and back, with one ToJson and one FromJson per kind,
 * built on small readers that pull members out of an already validated object. Reading throws
 * Error for what the schema cannot check, such as an integer outside its C++ type or a bad field
 * type, and names where in the reply it sat. A bad Jalali date instead adds a line to the errors
 * text and reads as 0. Dates travel as Jalali text, with day 0 written empty. Some readers build a
 * fresh list and replace the target only at the end; others append to or change the target as they
 * go.
 */
#include "records/SerializeForms.h"

#include "records/JalaliDate.h"

#include <cmath>
#include <limits>

namespace harkel::forms {
namespace {

// toStdString produces UTF-8, which is how every text member is written.
std::string S(const QString &text)
{
    return text.toStdString();
}

// ---- reading: the value has passed its rule, so members exist and have
// their kinds; what is checked here is what the rule cannot say.

QString Str(const TJson &o, const char *name)
{
    // get_ref avoids copying the std::string. A missing member or a non-string would throw from
    // the JSON library, and the rule is relied on to prevent that.
    return QString::fromStdString(o.at(name).get_ref<const std::string &>());
}

bool Bool(const TJson &o, const char *name)
{
    return o.at(name).get<bool>();
}

// Where an object lies in the reply, turned into a path text only for an
// error: the root, element i of the root array, or element i of a member.
struct At {
    const char *member = nullptr;
    qint64 index = -1;

    // Examples: At{} with "SerialID" gives ".SerialID", Element(3) with "Value" gives "[3].Value",
    // and At{".Journal", 2} with "ID" gives ".Journal[2].ID".
    QString Path(const char *name) const
    {
        QString path = member ? QLatin1String(member) : QString();
        if (index >= 0)
            path += QStringLiteral("[%1]").arg(index);
        return path + QLatin1Char('.') + QLatin1String(name);
    }
};

// Marks element i of the root array, with no member name before the index.
At Element(std::size_t i)
{
    return {nullptr, qint64(i)};
}

[[noreturn]] void ThrowRange(const QString &path)
{
    // The Error reaches UnMarshallAs, which turns it into the call's error message.
    throw Error(QStringLiteral("InvalidRange -> ") + path);
}

qint64 Int64(const TJson &o, const char *name, const At &at)
{
    const TJson &v = o.at(name);
    // A number above the qint64 maximum is held unsigned, so it is refused here before get<qint64>
    // would convert it. For example, 9223372036854775808 fails with the member's path.
    if (v.is_number_unsigned() && v.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        ThrowRange(at.Path(name));
    return v.get<qint64>();
}

qint32 Int32(const TJson &o, const char *name, const At &at)
{
    // The range is checked on the 64-bit value, so 2147483648 or -2147483649 is refused rather
    // than wrapped.
    const qint64 v = Int64(o, name, at);
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        ThrowRange(at.Path(name));
    return qint32(v);
}

void AddError(QString &errors, const QString &line)
{
    // Lines are separated by "\n\r", with no separator before the first line or after the last.
    if (!errors.isEmpty())
        errors += QStringLiteral("\n\r");
    errors += line;
}

// Starts every date error line; the offending text and the place where it sat follow it.
const QString kDateError = QStringLiteral("خطای تاریخ شمسی: ");

// A document, log, list or journal date: empty is 0, a valid Jalali text its
// day; anything else is 0 and the error line made by errorLine(text). Error
// lines fill their places in one QString::arg call: a chained call would
// take a "%1" inside the reply's text for a place of its own.
template <typename ErrorLine>
TDateTime ReadDate(const QString &text, QString &errors, ErrorLine errorLine)
{
    if (text.isEmpty())
        return 0;
    // The day count becomes a TDateTime with no time part.
    if (IsValidJalaliText(text))
        return double(JalaliTextToDay(text));
    AddError(errors, errorLine(text));
    return 0;
}

// Day 0 (1899-12-30) at any time of day is "no date"; the time alone does
// not make a date of it.
bool IsNoDate(TDateTime date)
{
    return DateTimeToDayCount(date) == 0;
}

// A date written as padded Jalali text, no date as the empty text.
std::string WriteDate(TDateTime date)
{
    // Uses the padded text (second argument true). Document fields and dashboard dates instead
    // pass false.
    return IsNoDate(date) ? std::string() : S(DateTimeToJalaliText(date, true));
}

// ---- the records

TJson LogToJson(const TDocActionLog &log)
{
    return TJson{{"IP", S(log.IP)}, {"Name", S(log.Name)}, {"Date", WriteDate(log.Date)}};
}

TDocActionLog LogFromJson(const TJson &o, const char *member, QString &errors)
{
    TDocActionLog log;
    log.IP = Str(o, "IP");
    log.Name = Str(o, "Name");
    // member names the log in the error line, so a bad AcceptLog date ends with " ->
    // AcceptLog.Date".
    log.Date = ReadDate(Str(o, "Date"), errors, [&](const QString &text) {
        return kDateError + text + QStringLiteral(" -> ") + QLatin1String(member) + QStringLiteral(".Date");
    });
    return log;
}

TJson JournalToJson(const TJournal &journal)
{
    TJson lines = TJson::array();
    for (qint32 i = 0; i < journal.Count(); ++i) {
        const TJournalRow r = journal.GetRow(i);
        // Amounts and ID go out as JSON numbers and every other column as text. RefDate goes
        // through WriteDate, so a missing date is written empty.
        lines.push_back(TJson{{"AccountNo", S(r.AccountNo)},
                              {"CreditAmount", r.CreditAmount},
                              {"DebtAmount", r.DebtAmount},
                              {"Description", S(r.Description)},
                              {"ID", r.ID},
                              {"MoneyKindNo", S(r.MoneyKindNo)},
                              {"RefID", S(r.RefID)},
                              {"RefDate", WriteDate(r.RefDate)},
                              {"SubjectNo", S(r.SubjectNo)},
                              {"UnitNo", S(r.UnitNo)}});
    }
    return lines;
}

void JournalFromJson(const TJson &lines, TJournal &journal, QString &errors)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TJson &o = lines[i];
        // Path for range errors, e.g. ".Journal[2].CreditAmount" for the third row.
        const At path{".Journal", qint64(i)};
        TJournalRow r;
        r.AccountNo = Str(o, "AccountNo");
        r.CreditAmount = Int64(o, "CreditAmount", path);
        r.DebtAmount = Int64(o, "DebtAmount", path);
        r.Description = Str(o, "Description");
        r.ID = Int64(o, "ID", path);
        r.MoneyKindNo = Str(o, "MoneyKindNo");
        r.RefID = Str(o, "RefID");
        r.RefDate = ReadDate(Str(o, "RefDate"), errors, [&](const QString &text) {
            return kDateError + QStringLiteral("%1 -> Journal[%2].RefDate").arg(text, QString::number(i));
        });
        r.SubjectNo = Str(o, "SubjectNo");
        r.UnitNo = Str(o, "UnitNo");
        // Each row is added to the journal passed in; rows already there are not removed here.
        journal.Add(r);
    }
}

// FieldType as a decimal number; anything else refuses the reply.
TVarType FieldType(const QString &text, const QString &fieldName)
{
    bool ok = false;
    const uint code = text.toUInt(&ok, 10);
    // Example: "12" and "012" give 12. "" is refused as empty, "x1" as not a number, "+12" by the
    // first-character check, and "70000" by the 0xFFFF bound.
    if (!ok || code > 0xFFFF || text.isEmpty() || !text.at(0).isDigit())
        throw Error(QStringLiteral("نوع فیلد «%1» نامعتبر است (FieldName=%2)").arg(text, fieldName));
    return TVarType(code);
}

TJson PermissionToJson(const TPermission &p)
{
    return TJson{{"Kind", S(p.Kind)},
                 {"ItemName", S(p.ItemName)},
                 {"ActionName", S(p.ActionName)},
                 {"EffectiveOwner", S(p.EffectiveOwner)},
                 {"EffectiveOwnerTitle", S(p.EffectiveOwnerTitle)},
                 {"Permission", p.Permission},
                 {"Version", S(p.Version)}};
}

// An array of records written one by one.
template <typename List, typename Write>
TJson ArrayToJson(const List &list, Write write)
{
    // An empty list writes "[]".
    TJson array = TJson::array();
    for (const auto &item : list)
        array.push_back(write(item));
    return array;
}

} // namespace

// ---- documents

TJson ToJson(const TDocFields &fields)
{
    TJson array = TJson::array();
    for (const auto &[name, value] : fields) {
        QString text;
        // The type is masked before the date test, but the full type number is what goes into
        // FieldType.
        if ((value.type() & varTypeMask) == varDate) {
            // Day 0 is "no date": written empty so that it reads back as
            // itself rather than as the day 1278/10/9.
            const TDateTime date = value.toDateTime();
            text = IsNoDate(date) ? QString() : DateTimeToJalaliText(date, false);
        } else {
            // Every non-date value goes out as its toString text and is rebuilt on reading by
            // converting that text to the read type.
            text = value.toString();
        }
        array.push_back(
            TJson{{"FieldName", S(name)}, {"FieldType", std::to_string(value.type())}, {"FieldValue", S(text)}});
    }
    return array;
}

void FromJson(const TJson &json, TDocFields &fields, QString &errors)
{
    for (std::size_t i = 0; i < json.size(); ++i) {
        const TJson &o = json[i];
        const QString name = Str(o, "FieldName");
        const QString text = Str(o, "FieldValue");
        const TVarType type = FieldType(Str(o, "FieldType"), name);
        Variant value;
        if (type == varDate) {
            // An invalid date text adds an error line and keeps day 0, the same as an empty text,
            // so the field is still added.
            qint64 day = 0;
            if (IsValidJalaliText(text))
                day = JalaliTextToDay(text);
            else if (!text.isEmpty())
                AddError(errors, kDateError + QStringLiteral("%1 (FieldName=%2) -> DocFields[%3].FieldValue")
                                                  .arg(text, name, QString::number(i)));
            value = Variant::fromDateTime(double(day));
        } else {
            value = Variant(text).asType(type);
        }
        // Fields are added to the set passed in, in reply order.
        fields.Add(name, value);
    }
}

TJson ToJson(const TDocData &doc)
{
    // Logs nest as objects, DocFields and Journal as arrays, and State goes out as the enum's
    // integer value.
    return TJson{{"RequestLog", LogToJson(doc.RequestLog())},
                 {"AcceptLog", LogToJson(doc.AcceptLog())},
                 {"RevokeLog", LogToJson(doc.RevokeLog())},
                 {"EditLog", LogToJson(doc.EditLog())},
                 {"DocFields", ToJson(doc.DocFields())},
                 {"Journal", JournalToJson(doc.Journal())},
                 {"Description", S(doc.Description())},
                 {"DocDate", WriteDate(doc.DocDate())},
                 {"DocNo", S(doc.DocNo())},
                 {"SerialID", doc.SerialID()},
                 {"SaveDate", WriteDate(doc.SaveDate())},
                 {"State", int(doc.State())}};
}

void FromJson(const TJson &json, TDocData &doc, QString &errors)
{
    // Members are set one by one, so an exception partway leaves the earlier ones already changed
    // in doc; date errors do not stop the read.
    doc.SetAcceptLog(LogFromJson(json.at("AcceptLog"), "AcceptLog", errors));
    doc.SetRequestLog(LogFromJson(json.at("RequestLog"), "RequestLog", errors));
    doc.SetRevokeLog(LogFromJson(json.at("RevokeLog"), "RevokeLog", errors));
    doc.SetEditLog(LogFromJson(json.at("EditLog"), "EditLog", errors));
    doc.SetDescription(Str(json, "Description"));
    doc.SetDocDate(ReadDate(Str(json, "DocDate"), errors,
                            [](const QString &text) { return kDateError + text + QStringLiteral("->DocDate"); }));
    // DocFields and Journal are filled into the objects doc returns, adding to what those objects
    // already hold.
    FromJson(json.at("DocFields"), doc.DocFields(), errors);
    doc.SetDocNo(Str(json, "DocNo"));
    JournalFromJson(json.at("Journal"), doc.Journal(), errors);
    doc.SetSerialID(Int64(json, "SerialID", At{}));
    // An ordinal with no matching state reads as dsNormal, with no error.
    doc.SetState(DocStateFromOrdinal(Int64(json, "State", At{})).value_or(TDocState::dsNormal));
}

TJson ToJson(const TDocList &list)
{
    return ArrayToJson(list, [](const TDocListItem &item) {
        return TJson{{"SerialID", item.SerialID},          {"SaveDate", WriteDate(item.SaveDate)},
                     {"Description", S(item.Description)}, {"DocNo", S(item.DocNo)},
                     {"DocDate", WriteDate(item.DocDate)}, {"State", int(item.State)}};
    });
}

void FromJson(const TJson &json, TDocList &list, QString &errors)
{
    // The items are read into a local list that is moved in at the end, so an exception leaves
    // list untouched; date errors still let the new list replace it.
    TDocList read;
    read.reserve(qsizetype(json.size()));
    for (std::size_t i = 0; i < json.size(); ++i) {
        const TJson &o = json[i];
        TDocListItem item;
        // Range errors name the element as "[i].SerialID" or "[i].State".
        item.SerialID = Int64(o, "SerialID", Element(i));
        item.SaveDate = ReadDate(Str(o, "SaveDate"), errors, [&](const QString &text) {
            return kDateError + QStringLiteral("%1 -> DocList[%2].SaveDate").arg(text, QString::number(i));
        });
        item.Description = Str(o, "Description");
        item.DocNo = Str(o, "DocNo");
        item.DocDate = ReadDate(Str(o, "DocDate"), errors, [&](const QString &text) {
            return kDateError + QStringLiteral("%1 -> DocList[%2].DocDate").arg(text, QString::number(i));
        });
        item.State = DocStateFromOrdinal(Int64(o, "State", Element(i))).value_or(TDocState::dsNormal);
        read.append(item);
    }
    list = std::move(read);
}

// ---- codes

TJson ToJson(const TCodingItem &item)
{
    return TJson{{"Num", S(item.Num)},        {"Title", S(item.Title)},        {"Description", S(item.Description)},
                 {"Active", item.Active},     {"SelfActive", item.SelfActive}, {"SelfReadonly", item.SelfReadonly},
                 {"Version", S(item.Version)}};
}

namespace {
TCodingItem CodingItemFromJson(const TJson &o, const At &path)
{
    TCodingItem item;
    item.Num = Str(o, "Num");
    item.Title = Str(o, "Title");
    item.Description = Str(o, "Description");
    item.Active = Bool(o, "Active");
    item.SelfActive = Bool(o, "SelfActive");
    // SelfReadonly is an integer member and goes through the 32-bit range check, unlike the
    // boolean Active flags.
    item.SelfReadonly = Int32(o, "SelfReadonly", path);
    item.Version = Str(o, "Version");
    return item;
}
} // namespace

void FromJson(const TJson &json, TCodingItem &item, QString &)
{
    // The item is replaced only after every member is read, so a range error leaves it as it was.
    // The path starts at the root, e.g. ".SelfReadonly".
    item = CodingItemFromJson(json, At{});
}

TJson ToJson(const TCodingList &list)
{
    return ArrayToJson(list, [](const TCodingItem &item) { return ToJson(item); });
}

void FromJson(const TJson &json, TCodingList &list, QString &)
{
    // Items are appended after any already in list; on an exception the items read so far stay
    // appended.
    list.reserve(list.size() + qsizetype(json.size()));
    for (std::size_t i = 0; i < json.size(); ++i)
        list.append(CodingItemFromJson(json[i], Element(i)));
}

// ---- settings

QString SignatureToText(const QStringList &lines)
{
    // A single empty line is written as two quotes so that it reads back as one empty line; the
    // empty text stands for the empty list.
    if (lines.size() == 1 && lines.front().isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    for (const QString &line : lines) {
        // A line is quoted when it holds a comma or a quote, or starts or ends with whitespace;
        // inner quotes are doubled, so the line a"b,c becomes "a""b,c".
        const bool quote = line.contains(QLatin1Char(',')) || line.contains(QLatin1Char('"')) ||
                           (!line.isEmpty() && (line.front().isSpace() || line.back().isSpace()));
        if (quote) {
            QString inner = line;
            inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            parts.append(QLatin1Char('"') + inner + QLatin1Char('"'));
        } else {
            parts.append(line);
        }
    }
    return parts.join(QLatin1Char(','));
}

QStringList SignatureFromText(const QString &text)
{
    QStringList lines;
    // An empty text is the empty list; any other text gives at least one line.
    if (text.isEmpty())
        return lines;
    QString line;
    bool quoted = false;
    // Example: x,"y,z" gives x and y,z; a,, gives a and two empty lines; text after a closing
    // quote joins the same line, so "a"b gives ab.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c != QLatin1Char('"'))
                line += c;
            else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"'))
                line += text.at(++i); // a doubled quote inside quotes
            else
                quoted = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            lines.append(line);
            line.clear();
        } else {
            line += c;
        }
    }
    lines.append(line);
    return lines;
}

TJson ToJson(const TClientSetting &s)
{
    // The signature list travels as one text in the format SignatureToText makes.
    return TJson{{"EmailEncryptionOfConnection", S(s.EmailEncryptionOfConnection())},
                 {"EmailFromAddr", S(s.EmailFromAddr())},
                 {"EmailFromName", S(s.EmailFromName())},
                 {"EmailHost", S(s.EmailHost())},
                 {"EmailPassword", S(s.EmailPassword())},
                 {"EmailPort", s.EmailPort()},
                 {"EmailTimeOut", s.EmailTimeOut()},
                 {"EmailUserName", S(s.EmailUserName())},
                 {"MaxDocAttachSize", s.MaxDocAttachSize()},
                 {"OrganizationTitle", S(s.OrganizationTitle())},
                 {"EmailSignature", S(SignatureToText(s.EmailSignature()))}};
}

void FromJson(const TJson &json, TClientSetting &s, QString &)
{
    // Every value is read before any is stored, so a refused reply leaves
    // the settings as they were.
    const qint32 port = Int32(json, "EmailPort", At{});
    const qint32 timeOut = Int32(json, "EmailTimeOut", At{});
    const qint64 maxAttach = Int64(json, "MaxDocAttachSize", At{});
    s.SetEmailEncryptionOfConnection(Str(json, "EmailEncryptionOfConnection"));
    s.SetEmailFromAddr(Str(json, "EmailFromAddr"));
    s.SetEmailFromName(Str(json, "EmailFromName"));
    s.SetEmailHost(Str(json, "EmailHost"));
    s.SetEmailPassword(Str(json, "EmailPassword"));
    s.SetEmailPort(port);
    s.SetEmailTimeOut(timeOut);
    s.SetEmailUserName(Str(json, "EmailUserName"));
    s.SetMaxDocAttachSize(maxAttach);
    s.SetOrganizationTitle(Str(json, "OrganizationTitle"));
    s.EmailSignature() = SignatureFromText(Str(json, "EmailSignature"));
}

// ---- users, roles and rights

TJson ToJson(const TAccessLevelElementAry &elements)
{
    return ArrayToJson(elements, [](const TAccessLevelElement &e) {
        return TJson{{"Kind", S(e.Kind)}, {"Name", S(e.Name)}, {"Title", S(e.Title)}};
    });
}

void FromJson(const TJson &json, TAccessLevelElementAry &elements, QString &)
{
    // The elements are built in a local list and moved in at the end, so elements keeps its old
    // content if reading throws.
    TAccessLevelElementAry read;
    for (const TJson &o : json)
        read.append({Str(o, "Kind"), Str(o, "Name"), Str(o, "Title")});
    elements = std::move(read);
}

TJson ToJson(const TPermissionAry &permissions)
{
    return ArrayToJson(permissions, PermissionToJson);
}

void FromJson(const TJson &json, TPermissionAry &permissions, QString &)
{
    TPermissionAry read;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const TJson &o = json[i];
        TPermission p;
        p.Kind = Str(o, "Kind");
        p.ItemName = Str(o, "ItemName");
        p.ActionName = Str(o, "ActionName");
        p.EffectiveOwner = Str(o, "EffectiveOwner");
        p.EffectiveOwnerTitle = Str(o, "EffectiveOwnerTitle");
        // Only the 32-bit range of Permission is checked here, not which level it names.
        p.Permission = Int32(o, "Permission", Element(i));
        p.Version = Str(o, "Version");
        read.append(p);
    }
    permissions = std::move(read);
}

TJson ToJson(const TAuthorizedCodeAry &codes)
{
    return ArrayToJson(codes, [](const TAuthorizedCode &c) {
        return TJson{{"CodeTypeID", c.CodeTypeID}, {"Authorized", c.Authorized}, {"Mask", S(c.Mask)}};
    });
}

void FromJson(const TJson &json, TAuthorizedCodeAry &codes, QString &)
{
    TAuthorizedCodeAry read;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const TJson &o = json[i];
        // A braced list is evaluated left to right, so a bad CodeTypeID is reported before a bad
        // Authorized; the values fill CodeTypeID, Authorized and Mask in declaration order.
        read.append({Int32(o, "CodeTypeID", Element(i)), Int32(o, "Authorized", Element(i)), Str(o, "Mask")});
    }
    codes = std::move(read);
}

TJson ToJson(const TRole_UserList &list)
{
    // The array can be shorter than list.size(), because freed slots are skipped and so do not
    // come back on reading.
    TJson array = TJson::array();
    for (const auto &e : list) {
        if (!e)
            continue; // a freed slot has nothing to write
        array.push_back(TJson{{"IsRole", e->IsRole},
                              {"Title_Name", S(e->Title_Name)},
                              {"Description_FullName", S(e->Description_FullName)},
                              {"ID", S(e->ID)},
                              {"Parent", S(e->Parent)},
                              {"Readonly_Active", e->Readonly_Active}});
    }
    return array;
}

void FromJson(const TJson &json, TRole_UserList &list, QString &)
{
    // The list is emptied before reading, so its old entries are gone whatever follows; new
    // entries keep the reply's order.
    list.FreeItems();
    list.clear();
    for (const TJson &o : json) {
        auto e = std::make_unique<TRole_User>();
        e->IsRole = Bool(o, "IsRole");
        e->Title_Name = Str(o, "Title_Name");
        e->Description_FullName = Str(o, "Description_FullName");
        e->ID = Str(o, "ID");
        e->Parent = Str(o, "Parent");
        e->Readonly_Active = Bool(o, "Readonly_Active");
        list.push_back(std::move(e));
    }
}

TJson ToJson(const TStringsArray &array)
{
    TJson out = TJson::array();
    for (const QStringList &lines : array) {
        TJson inner = TJson::array();
        for (const QString &line : lines) {
            // Each line must itself be JSON text: it is parsed and embedded as a value, so the
            // line {"a":1} goes out as an object, not as a string. A line that does not parse
            // fails the whole Marshall.
            TJson parsed = TJson::parse(S(line), nullptr, false);
            if (parsed.is_discarded())
                throw Error(QStringLiteral("متن «%1» JSON معتبر نیست").arg(line));
            inner.push_back(std::move(parsed));
        }
        out.push_back(std::move(inner));
    }
    return out;
}

void FromJson(const TJson &json, TStringsArray &array, QString &)
{
    // Arrays are appended after any already in array; each inner element is taken as a string, not
    // as JSON to be turned back into text.
    for (const TJson &inner : json) {
        QStringList lines;
        for (const TJson &text : inner)
            lines.append(QString::fromStdString(text.get_ref<const std::string &>()));
        array.append(lines);
    }
}

// ---- dashboard, base tables and code fields

TJson ToJson(const TDashboardParams &params)
{
    return ArrayToJson(params, [](const TDashboardParam &p) {
        return TJson{{"RepCode", S(p.RepCode)},
                     {"Name", S(p.Name)},
                     {"Caption", S(p.Caption)},
                     {"Value", p.Value},
                     {"Date", IsNoDate(p.Date) ? std::string() : S(DateTimeToJalaliText(p.Date, false))}};
    });
}

void FromJson(const TJson &json, TDashboardParams &params, QString &)
{
    TDashboardParams read;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const TJson &o = json[i];
        const QString date = Str(o, "Date");
        // Dashboard dates are taken as they come, without a validity check.
        read.append({Str(o, "RepCode"), Str(o, "Name"), Str(o, "Caption"), Int64(o, "Value", Element(i)),
                     date.isEmpty() ? 0.0 : JalaliTextToDateTime(date)});
    }
    params = std::move(read);
}

TJson ToJson(const TNTTRow &row)
{
    return TJson{{"NTTID", row.NTTID},
                 {"Caption", S(row.Caption)},
                 {"RowVersion", S(row.RowVersion)},
                 {"CreateDate", S(row.CreateDate)},
                 {"ModifyDate", S(row.ModifyDate)}};
}

void FromJson(const TJson &json, TNTTRow &row, QString &)
{
    // The create and modify dates are passed through as text, with no Jalali conversion. The row
    // is replaced whole only after all its members are read.
    row = {Int64(json, "NTTID", At{}), Str(json, "Caption"), Str(json, "RowVersion"), Str(json, "CreateDate"),
           Str(json, "ModifyDate")};
}

TJson ToJson(const TNTTParams &params)
{
    return ArrayToJson(params, [](const TNTTParam &p) {
        // Kind goes out as the enum's name and comes back through NTTParamKindFromName.
        return TJson{{"Name", S(p.Name)}, {"Value", S(p.Value)}, {"Kind", S(EnumName(p.Kind))}};
    });
}

void FromJson(const TJson &json, TNTTParams &params, QString &)
{
    TNTTParams read;
    for (const TJson &o : json)
        read.append(
            {Str(o, "Name"), Str(o, "Value"), NTTParamKindFromName(Str(o, "Kind")).value_or(TNTTParamKind::pkString)});
    params = std::move(read);
}

TJson ToJson(const TCodeFieldsDefAry &defs)
{
    return ArrayToJson(defs, [](const TCodeFieldsDef &d) {
        return TJson{{"DocType", S(d.DocType)},
                     {"FieldName", S(d.FieldName)},
                     {"FieldCodeTypeID", d.FieldCodeTypeID},
                     {"Mask", S(d.Mask)},
                     {"Authorized", d.Authorized},
                     {"OnlyLevel", S(d.OnlyLevel)},
                     {"TitleMask", S(d.TitleMask)},
                     {"OnlyActive", d.OnlyActive},
                     {"KeyFieldName", S(d.KeyFieldName)},
                     {"KeyCodeTypeID", d.KeyCodeTypeID},
                     {"RelationID", S(d.RelationID)},
                     {"Caption", S(d.Caption)},
                     {"LoopFrom", d.LoopFrom},
                     {"LoopTo", d.LoopTo},
                     {"AmountCondition", S(d.AmountCondition)},
                     {"Version", d.Version}};
    });
}

void FromJson(const TJson &json, TCodeFieldsDefAry &defs, QString &)
{
    TCodeFieldsDefAry read;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const TJson &o = json[i];
        const At path = Element(i);
        TCodeFieldsDef d;
        d.DocType = Str(o, "DocType");
        d.FieldName = Str(o, "FieldName");
        d.FieldCodeTypeID = Int32(o, "FieldCodeTypeID", path);
        d.Mask = Str(o, "Mask");
        // Authorized here is a boolean, whereas TAuthorizedCode reads its Authorized as an
        // integer.
        d.Authorized = Bool(o, "Authorized");
        d.OnlyLevel = Str(o, "OnlyLevel");
        d.TitleMask = Str(o, "TitleMask");
        d.OnlyActive = Bool(o, "OnlyActive");
        d.KeyFieldName = Str(o, "KeyFieldName");
        d.KeyCodeTypeID = Int32(o, "KeyCodeTypeID", path);
        d.RelationID = Str(o, "RelationID");
        d.Caption = Str(o, "Caption");
        // Version is read before LoopFrom and LoopTo, so when several of them are out of range,
        // the Version error is the one reported.
        d.Version = Int32(o, "Version", path);
        d.LoopFrom = Int32(o, "LoopFrom", path);
        d.LoopTo = Int32(o, "LoopTo", path);
        d.AmountCondition = Str(o, "AmountCondition");
        read.append(d);
    }
    defs = std::move(read);
}

} // namespace harkel::forms
