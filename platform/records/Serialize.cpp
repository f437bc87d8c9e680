/*
 * Turns each record kind into JSON text for the server and turns the server's replies back into
 * records, with every overload routed through two templates. MarshallAs builds the form with
 * forms::ToJson and writes it with WriteJson. UnMarshallAs parses the text, checks it against the
 * schema rule the overload names, and fills the record with forms::FromJson. Both store the last
 * JSON in FJson, so Json() reflects only the latest call on this instance.
 * CopyStreamToMemoryStream is a separate helper that drains a device into a byte array.
 */
#include "records/Serialize.h"

#include "records/JsonWriter.h"

#include <QIODevice>

#include <new>

namespace harkel {
namespace {

using Rule = TSchema::RecordRule;

// Only the overloads that pass prefixed true put the three line-ended texts before the error; the
// parse message is always used on its own.
const QString kParseError = QStringLiteral("Json Pars Error!");
const QString kMarshallError = QStringLiteral("Marshall Error\r\n");
const QString kValidateError = QStringLiteral("UnMarshall Validate Error\r\n");
const QString kException = QStringLiteral("UnMarshall Exception\r\n");

// An Error keeps its own QString message; for any other exception, what() is read as UTF-8.
QString MessageOf(const std::exception &e)
{
    if (const auto *error = dynamic_cast<const Error *>(&e))
        return error->message();
    return QString::fromUtf8(e.what());
}

} // namespace

template <typename T>
QString TSerialize::MarshallAs(const T &record, QString &ErrorMessage, bool prefixed)
{
    ErrorMessage.clear();
    // Reset before the build so that, if ToJson throws, Json() shows an empty object instead of
    // the previous call's form.
    FJson = TJson::object();
    try {
        FJson = forms::ToJson(record);
        return WriteJson(FJson);
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &e) {
        ErrorMessage = (prefixed ? kMarshallError : QString()) + MessageOf(e);
        return {};
    }
}

template <typename T>
bool TSerialize::UnMarshallAs(T &record, const QString &strJSON, QString &ErrorMessage, Rule rule, bool prefixed)
{
    // Stays null unless the reply parses, so Json() is null for text that is not JSON.
    FJson = nullptr;
    ErrorMessage.clear();
    try {
        // With exceptions turned off, a syntax error yields a discarded value instead of a throw.
        // The text is handed over as UTF-8.
        TJson parsed = TJson::parse(strJSON.toStdString(), nullptr, false);
        if (parsed.is_discarded()) {
            ErrorMessage = kParseError;
            return false;
        }
        FJson = std::move(parsed);
        TValidationCollector collector;
        const TSchema &schema = TSchema::Instance();
        // Only a value that passes its rule reaches FromJson, which relies on the members existing
        // with their kinds.
        if (!schema.Validate(FJson, schema.Rule(rule), collector)) {
            ErrorMessage = (prefixed ? kValidateError : QString()) + collector.Text();
            return false;
        }
        forms::FromJson(FJson, record, ErrorMessage);
        // FromJson adds date errors to ErrorMessage without throwing, so the record is still
        // filled but the call reports false. A range error thrown partway through lands in the
        // handler below, possibly after part of the record was filled.
        return ErrorMessage.isEmpty();
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &e) {
        ErrorMessage = (prefixed ? kException : QString()) + MessageOf(e);
        return false;
    }
}

// clang-format off
QString TSerialize::Marshall(const TDocData &Doc, QString &E) { return MarshallAs(Doc, E, false); }
QString TSerialize::Marshall(const TDocFields &Fields, QString &E) { return MarshallAs(Fields, E, false); }
QString TSerialize::Marshall(const TDocList &List, QString &E) { return MarshallAs(List, E, false); }
QString TSerialize::Marshall(const TCodingList &List, QString &E) { return MarshallAs(List, E, false); }
QString TSerialize::Marshall(const TClientSetting &Settings, QString &E) { return MarshallAs(Settings, E, false); }
QString TSerialize::Marshall(const TCodingItem &Item, QString &E) { return MarshallAs(Item, E, false); }
QString TSerialize::Marshall(const TPermissionAry &Ary, QString &E) { return MarshallAs(Ary, E, false); }
QString TSerialize::Marshall(const TAuthorizedCodeAry &Ary, QString &E) { return MarshallAs(Ary, E, false); }
QString TSerialize::Marshall(const TAccessLevelElementAry &Ary, QString &E) { return MarshallAs(Ary, E, false); }
QString TSerialize::Marshall(const TRole_UserList &List, QString &E) { return MarshallAs(List, E, false); }
QString TSerialize::Marshall(const TStringsArray &Ary, QString &E) { return MarshallAs(Ary, E, false); }
// From here on a failure reads as the Marshall error line followed by the message.
QString TSerialize::Marshall(const TDashboardParams &Dashboard, QString &E) { return MarshallAs(Dashboard, E, true); }
QString TSerialize::Marshall(const TNTTParams &Fields, QString &E) { return MarshallAs(Fields, E, true); }
QString TSerialize::Marshall(const TNTTRow &Row, QString &E) { return MarshallAs(Row, E, true); }
QString TSerialize::Marshall(const TCodeFieldsDefAry &Ary, QString &E) { return MarshallAs(Ary, E, true); }

bool TSerialize::UnMarshall(TDocData &D, const QString &J, QString &E) { return UnMarshallAs(D, J, E, Rule::DocData, false); }
bool TSerialize::UnMarshall(TDocFields &D, const QString &J, QString &E) { return UnMarshallAs(D, J, E, Rule::DocFields, false); }
bool TSerialize::UnMarshall(TDocList &D, const QString &J, QString &E) { return UnMarshallAs(D, J, E, Rule::DocList, false); }
bool TSerialize::UnMarshall(TCodingList &D, const QString &J, QString &E) { return UnMarshallAs(D, J, E, Rule::CodingList, false); }
bool TSerialize::UnMarshall(TClientSetting &D, const QString &J, QString &E) { return UnMarshallAs(D, J, E, Rule::ClientSettings, false); }
bool TSerialize::UnMarshall(TCodingItem &D, const QString &J, QString &E) { return UnMarshallAs(D, J, E, Rule::CodingItem, false); }
bool TSerialize::UnMarshall(TPermissionAry &D, const QString &J, QString &E) { return UnMarshallAs(D, J, E, Rule::PermissionAry, false); }
bool TSerialize::UnMarshall(TAuthorizedCodeAry &D, const QString &J, QString &E) { return UnMarshallAs(D, J, E, Rule::AuthorizedCodeAry, false); }
bool TSerialize::UnMarshall(TAccessLevelElementAry &D, const QString &J, QString &E) { return UnMarshallAs(D, J, E, Rule::AccessLevelElementAry, false); }
bool TSerialize::UnMarshall(TRole_UserList &D, const QString &J, QString &E) { return UnMarshallAs(D, J, E, Rule::Role_UserList, false); }
bool TSerialize::UnMarshall(TStringsArray &D, const QString &J, QString &E) { return UnMarshallAs(D, J, E, Rule::StringsArray, false); }
// These four kinds prefix their validation and exception messages; a parse failure has no prefix
// for any kind.
bool TSerialize::UnMarshall(TDashboardParams &D, const QString &J, QString &E) { return UnMarshallAs(D, J, E, Rule::Dashboard, true); }
bool TSerialize::UnMarshall(TNTTParams &D, const QString &J, QString &E) { return UnMarshallAs(D, J, E, Rule::NTTParams, true); }
bool TSerialize::UnMarshall(TNTTRow &D, const QString &J, QString &E) { return UnMarshallAs(D, J, E, Rule::NTTRow, true); }
bool TSerialize::UnMarshall(TCodeFieldsDefAry &D, const QString &J, QString &E) { return UnMarshallAs(D, J, E, Rule::CodeFieldsDefAry, true); }
// clang-format on

bool CopyStreamToMemoryStream(QIODevice &source, QByteArray &target)
{
    // Example: a 100000-byte source reads 61440 and then 38560 bytes, and stops at the short read.
    // A source of exactly 61440 bytes needs a second read, which returns 0.
    constexpr qint64 kBlock = 61440;
    target.clear();
    QByteArray block(kBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 read = source.read(block.data(), kBlock);
        // On a read error the bytes of earlier blocks stay in target, but the result is false.
        if (read < 0)
            return false;
        target.append(block.constData(), read);
        if (read < kBlock)
            return true;
    }
}

} // namespace harkel
