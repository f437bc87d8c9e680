/*
 * Turns JSON-RPC 2.0 request frames into replies for a session. handleFrame screens the raw bytes
 * for nesting depth and value count before parsing; handle checks the request's shape, starts a
 * new session cycle on $connect or a "session" member, and records the call token; answer handles
 * $ping, $connect, $dataset.open and $test.fault itself and passes the server class's methods to
 * callMethod. Handlers and dataset providers are registered by name into maps under m_mutex and
 * copied out under that lock before they run. Failures travel as exceptions, which answer turns
 * into error replies carrying the request's id.
 */
#include "Dispatcher.h"

#include "EventLog.h"
#include "MethodRights.h"
#include "ServerContext.h"
#include "rpc/RpcChannel.h"
#include "rpc/RpcErrors.h"
#include "variant/Error.h"

#include <QCryptographicHash>
#include <QThread>

#include <stdexcept>

namespace harkel::server {

using rpc::fromStd;
using rpc::RpcJson;
using rpc::toStd;
using rpc::ErrorCode::InternalError;
using rpc::ErrorCode::InvalidParams;
using rpc::ErrorCode::InvalidRequest;
using rpc::ErrorCode::MethodNotFound;
using rpc::ErrorCode::NotConnected;
using rpc::ErrorCode::NotImplemented;
using rpc::ErrorCode::NotValidated;
using rpc::ErrorCode::ParseError;
using rpc::ErrorCode::ServerError;

namespace {

// Methods a session may call before its passport is validated.
bool exemptFromSessionCheck(const QString &method)
{
    // Only server-class methods consult this; the $ methods are handled before callMethod and make
    // their own checks.
    return method == QStringLiteral("CanUseZTServer") || method == QStringLiteral("Login") ||
           method == QStringLiteral("ReLogin");
}

// Texts that may reach the user, in Persian with the technical term after.
QString notImplemented(const QString &what)
{
    return QStringLiteral(
               "«%1» هنوز روی این سرور پیاده‌سازی نشده است (not implemented).")
        .arg(what);
}

QString notValidated()
{
    return QStringLiteral("مجوز دسترسی این نشست معتبر نیست؛ ابتدا وارد شوید (session not validated).");
}

QString transportRefused()
{
    return QStringLiteral("نام کاربری یا رمز عبور اتصال به سرور پذیرفته نشد (transport account refused).");
}

// Compares digests, so the time taken tells nothing of where the texts differ.
bool sameSecret(const std::string &given, const QString &expected)
{
    const auto digest = [](const QByteArray &bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    };
    return digest(QByteArray::fromStdString(given)) == digest(expected.toUtf8());
}

} // namespace

void sleepUnlessStopping(const ServerContext &context, qint64 ms)
{
    // Sleeps in slices of at most 20 ms and checks stopping before each one, so shutdown waits at
    // most one slice: 50 ms becomes 20, 20 and 10.
    for (qint64 slept = 0; slept < ms && !context.stopping; slept += 20)
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(20, ms - slept)));
}

// True means the caller may go on. A wait of zero or less returns true at once; a session with a
// pause hook leaves the wait and its outcome to that hook; otherwise it sleeps and answers false
// once the server has begun stopping.
bool waitForTurn(const ServerContext &context, Session &session, qint64 ms)
{
    if (ms <= 0)
        return true;
    if (session.pause)
        return session.pause(ms);
    sleepUnlessStopping(context, ms);
    return !context.stopping;
}

// Reads argument ordinal as text; callMethod has already checked the argument count and wire types
// against the signature before any handler calls these readers.
QString MethodCall::text(int ordinal) const
{
    return fromStd(args.at(static_cast<size_t>(ordinal)).get<std::string>());
}

qint64 MethodCall::integer(int ordinal) const
{
    return args.at(static_cast<size_t>(ordinal)).get<std::int64_t>();
}

bool MethodCall::boolean(int ordinal) const
{
    return args.at(static_cast<size_t>(ordinal)).get<bool>();
}

// The handler is keyed by the signature's own name, which is the name callMethod looks up; a
// method that no signature knows is refused at registration rather than on its first call.
void Dispatcher::setHandler(const QString &method, MethodHandler handler)
{
    const rpc::MethodSignature *signature = rpc::findServerMethod(method);
    if (!signature)
        throw std::invalid_argument("no such server method: " + method.toStdString());
    std::lock_guard lock(m_mutex);
    m_handlers.insert(signature->name, std::move(handler));
}

bool Dispatcher::hasHandler(const QString &method) const
{
    std::lock_guard lock(m_mutex);
    return m_handlers.contains(method);
}

bool Dispatcher::hasDatasetProvider(const QString &provider) const
{
    std::lock_guard lock(m_mutex);
    return m_providers.contains(provider);
}

// id is null when the request's own id could not be read.
RpcJson Dispatcher::errorReply(const RpcJson &id, int code, const QString &message)
{
    return RpcJson{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", toStd(message)}}}};
}

// The cheap scans run on the raw bytes before any parse, so a deeply nested or oversized request
// never reaches the parser; each refusal carries a null id, since nothing of the request has been
// read.
DispatchReply Dispatcher::handleFrame(Session &session, const QByteArray &payload, const CallbackSender &callback)
{
    if (rpc::nestsDeeperThan(payload, rpc::kMaxJsonDepth))
        return {errorReply(nullptr, ParseError,
                           QStringLiteral("parse error: the request nests arrays or objects deeper than %1 levels")
                               .arg(rpc::kMaxJsonDepth)),
                {},
                false};
    // Parsed, every value costs many times its bytes: a request of more
    // values than any call needs is refused unread.
    if (rpc::holdsMoreValuesThan(payload, kMaxRequestValues))
        return {errorReply(nullptr, InvalidRequest,
                           QStringLiteral("invalid request: more than %1 JSON values").arg(kMaxRequestValues)),
                {},
                false};
    RpcJson request;
    if (!rpc::parseJson(payload, request))
        return {errorReply(nullptr, ParseError, QStringLiteral("parse error: the request is not JSON")), {}, false};
    return handle(session, request, callback);
}

DispatchReply Dispatcher::handle(Session &session, const RpcJson &request, const CallbackSender &callback)
{
    if (!request.is_object())
        return {errorReply(nullptr, InvalidRequest, QStringLiteral("invalid request: not a JSON object")), {}, false};
    // A missing id becomes null, which fails both tests, so a request without an id is refused
    // rather than treated as a notification.
    const RpcJson id = request.contains("id") ? request.at("id") : RpcJson();
    if (!id.is_string() && !id.is_number_integer())
        return {errorReply(nullptr, InvalidRequest, QStringLiteral("invalid request: \"id\" must be a number or text")),
                {},
                false};
    if (request.value("jsonrpc", RpcJson()) != "2.0" || !request.contains("method") ||
        !request.at("method").is_string())
        return {errorReply(id, InvalidRequest,
                           QStringLiteral("invalid request: needs \"jsonrpc\": \"2.0\" and a \"method\" text")),
                {},
                false};
    const QString method = fromStd(request.at("method").get<std::string>());
    // Absent params default to an empty array, which $connect then refuses as not an object.
    const RpcJson params = request.contains("params") ? request.at("params") : RpcJson::array();
    // A request may carry the handshake's parameters as its member
    // "session": a client starting its next cycle on a kept connection. It is
    // answered as a $connect followed by the request; refused, the request
    // is not run.
    const RpcJson *handshake = request.contains("session") ? &request.at("session") : nullptr;
    // Every handshake starts the session afresh, also one that is refused: a
    // refused handshake leaves no session behind.
    const bool newCycle = handshake || method == QStringLiteral("$connect");
    // startCycle runs before the restart hook; a hook that returns false ends handling at once
    // with a reply that holds neither JSON nor raw bytes.
    if (newCycle) {
        // The admission check's passport of the cycle before has served.
        m_context.passports.dropAnonymous(session.passport);
        session.startCycle();
        if (session.restart && !session.restart())
            return {{}, {}, true, true};
    }
    // A client that may send a call again after losing its reply names the
    // call with a token beside its parameters.
    const RpcJson token = request.value("token", RpcJson(""));
    session.callToken = token.is_string() ? fromStd(token.get<std::string>()) : QString();
    DispatchReply reply;
    if (!token.is_string() || session.callToken.size() > rpc::kMaxCallTokenLength) {
        session.callToken.clear();
        reply = {errorReply(id, InvalidRequest,
                            QStringLiteral("invalid request: \"token\" must be a text of at most %1 characters")
                                .arg(rpc::kMaxCallTokenLength)),
                 {},
                 false};
    } else {
        reply = answer(session, id, method, params, handshake, callback);
    }
    return reply;
}

// A handshake carried in "session" runs first; if it throws, the method is never reached. $ping
// needs no connection, $connect makes one, and everything else is refused until a $connect has
// succeeded. Raw bytes set by callMethod go out as they are instead of the JSON reply.
DispatchReply Dispatcher::answer(Session &session, const RpcJson &id, const QString &method, const RpcJson &params,
                                 const RpcJson *handshake, const CallbackSender &callback)
{
    try {
        RpcJson result;
        QByteArray raw;
        if (handshake)
            connect(session, *handshake);
        if (method == QStringLiteral("$ping")) {
            result = RpcJson{{"pong", true}};
        } else if (method == QStringLiteral("$connect")) {
            result = connect(session, params);
        } else if (!session.connected) {
            throw MethodError(NotConnected, QStringLiteral("the session has not been opened with $connect"));
        } else if (method == QStringLiteral("$dataset.open")) {
            result = openDataset(session, params);
        } else if (method == QStringLiteral("$test.fault")) {
            result = setFault(params);
        } else {
            // Server methods must start with the server class name and a dot; any other name, or a
            // prefixed name without a signature, is answered with MethodNotFound.
            const rpc::MethodSignature *signature = nullptr;
            const QString prefix = rpc::serverClassName() + QLatin1Char('.');
            if (method.startsWith(prefix))
                signature = rpc::findServerMethod(method);
            if (!signature)
                throw MethodError(MethodNotFound, QStringLiteral("method not found: %1").arg(ShownText(method)));
            result = callMethod(session, *signature, params, callback, raw);
        }
        if (!raw.isEmpty())
            return {{}, raw, false};
        return {RpcJson{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}, {}, false};
    } catch (const MethodError &e) {
        return {errorReply(id, e.code(), e.message()), {}, false};
    } catch (const Error &e) {
        return {errorReply(id, ServerError, e.message()), {}, false};
    } catch (const std::exception &e) {
        return {errorReply(id, InternalError, QStringLiteral("internal error: %1").arg(QString::fromUtf8(e.what()))),
                {},
                false};
    }
}

// Checks, in order, that the protocol version matches exactly, that the optional context, user,
// password and appName are text, and, when a transport account is configured, the throttle and
// then the account; only after all of these is the session marked connected.
RpcJson Dispatcher::connect(Session &session, const RpcJson &params)
{
    if (!params.is_object())
        throw MethodError(InvalidParams, QStringLiteral("$connect takes an object"));
    const RpcJson protocol = params.value("protocol", RpcJson());
    if (!protocol.is_number_integer() || protocol.get<std::int64_t>() != rpc::kProtocolVersion)
        throw MethodError(InvalidParams, QStringLiteral("protocol version %1 is not supported; this server speaks %2")
                                             .arg(ShownText(QString::fromUtf8(rpc::dumpJson(protocol))))
                                             .arg(rpc::kProtocolVersion));
    for (const char *key : {"context", "user", "password", "appName"}) {
        if (params.contains(key) && !params.at(key).is_string())
            throw MethodError(InvalidParams, QStringLiteral("$connect: \"%1\" must be text").arg(QLatin1String(key)));
    }
    if (!m_context.options.transportUser.isEmpty()) {
        // Refusals are slowed and logged as failed logins are, by the
        // address they come from: the account is the same in every client's
        // settings, and a wrong one says nothing of any other address.
        const std::string given = params.value("user", std::string());
        const QString name = fromStd(given);
        LoginThrottle &throttle = m_context.transportThrottle;
        const QStringList keys{LoginThrottle::sourceKey(session.peer)};
        // admit yields no value to refuse the address outright, and otherwise the milliseconds to
        // wait first; with throttling off the wait is always 0.
        const std::optional<qint64> wait =
            m_context.options.throttleLogins ? throttle.admit(keys) : std::optional<qint64>(0);
        if (!wait) {
            QSqlDatabase db = m_context.database.connection();
            m_context.transportLog.refused(db, session.peer, name);
            throw MethodError(rpc::ErrorCode::NotAdmitted, transportRefused());
        }
        // A wait cut short refuses the connection without counting it as a failed attempt.
        if (!waitForTurn(m_context, session, *wait))
            throw MethodError(rpc::ErrorCode::NotAdmitted, transportRefused());
        // Both are compared whichever differs.
        const bool user = sameSecret(given, m_context.options.transportUser);
        // A missing user or password is compared as empty text.
        const bool password = sameSecret(params.value("password", std::string()), m_context.options.transportPassword);
        if (!user || !password) {
            throttle.failed(keys);
            QSqlDatabase db = m_context.database.connection();
            m_context.transportLog.failed(db, session.peer, name);
            throw MethodError(rpc::ErrorCode::NotAdmitted, transportRefused());
        }
        // The address has it right now: its earlier mistakes hold up none
        // of its next connections.
        throttle.forget(keys.first());
    }
    // appName is reset to empty when absent, so no value from an earlier $connect on this session
    // lingers.
    session.connected = true;
    session.appName = params.contains("appName") ? fromStd(params.at("appName").get<std::string>()) : QString();
    return RpcJson{{"protocol", rpc::kProtocolVersion}, {"server", "ztserver"}};
}

// Checks the parameter shape, that the provider is a known name, that the session and its passport
// are valid (clearing validated if not) and that a handler is registered, then lets admitDataset
// see the request before the handler runs. Absent params are passed as an empty object.
RpcJson Dispatcher::openDataset(Session &session, const RpcJson &params)
{
    if (!params.is_object() || !params.contains("provider") || !params.at("provider").is_string())
        throw MethodError(InvalidParams, QStringLiteral("$dataset.open needs a \"provider\" text"));
    if (params.contains("params") && !params.at("params").is_object() && !params.at("params").is_array())
        throw MethodError(InvalidParams, QStringLiteral("$dataset.open: \"params\" must be an object or array"));
    const QString provider = fromStd(params.at("provider").get<std::string>());
    if (!rpc::datasetProviders().contains(provider))
        throw MethodError(InvalidParams, QStringLiteral("unknown dataset provider %1").arg(ShownText(provider)));
    if (!session.validated || !m_context.passports.validUser(session.passport)) {
        session.validated = false;
        throw MethodError(NotValidated, notValidated());
    }
    DatasetProvider handler;
    {
        std::lock_guard lock(m_mutex);
        // Copied under the lock and run outside it, so a slow provider holds up no registration or
        // lookup.
        handler = m_providers.value(provider);
    }
    if (!handler)
        throw MethodError(NotImplemented, notImplemented(provider));
    const RpcJson empty = RpcJson::object();
    const RpcJson &datasetParams = params.contains("params") ? params.at("params") : empty;
    admitDataset(session, m_context, provider, datasetParams);
    return handler(session, m_context, datasetParams);
}

void Dispatcher::setDatasetProvider(const QString &provider, DatasetProvider handler)
{
    // Only names in the protocol's provider list may be registered, the same list that openDataset
    // checks first.
    if (!rpc::datasetProviders().contains(provider))
        throw std::invalid_argument("unknown dataset provider " + provider.toStdString());
    std::lock_guard lock(m_mutex);
    m_providers.insert(provider, std::move(handler));
}

RpcJson Dispatcher::setFault(const RpcJson &params)
{
    // Outside test mode the method answers as if it did not exist.
    if (!m_context.options.testMode)
        throw MethodError(MethodNotFound, QStringLiteral("method not found: $test.fault (test mode is off)"));
    if (!params.is_object() || !params.contains("fault") || !params.at("fault").is_string())
        throw MethodError(InvalidParams, QStringLiteral("$test.fault needs a \"fault\" text"));
    // Errors from the fault table come back as InvalidParams with their message.
    try {
        m_context.faults.set(fromStd(params.at("fault").get<std::string>()));
    } catch (const Error &e) {
        throw MethodError(InvalidParams, e.message());
    }
    return true;
}

// Checks the parameters against the signature, applies any injected fault, checks the session,
// runs the handler, and builds the reply from its result and in-out arguments. A Malformed fault
// fills raw and returns an empty value, which answer then sends instead of JSON.
RpcJson Dispatcher::callMethod(Session &session, const rpc::MethodSignature &method, const RpcJson &params,
                               const CallbackSender &callback, QByteArray &raw)
{
    if (!params.is_array())
        throw MethodError(InvalidParams, QStringLiteral("%1: parameters must be an array").arg(method.name));
    // The count must match exactly: a signature of three parameters given two answers "takes 3
    // parameters, got 2".
    if (params.size() != method.params.size())
        throw MethodError(InvalidParams, QStringLiteral("%1 takes %2 parameters, got %3")
                                             .arg(method.name)
                                             .arg(method.params.size())
                                             .arg(params.size()));
    for (const rpc::ParamSignature &p : method.params) {
        if (!rpc::fitsWireType(p.type, params.at(static_cast<size_t>(p.ordinal))))
            throw MethodError(InvalidParams, QStringLiteral("%1: parameter %2 (%3) must be %4")
                                                 .arg(method.name)
                                                 .arg(p.ordinal)
                                                 .arg(p.name, rpc::wireTypeName(p.type)));
    }

    // Faults are looked up only in test mode, so outside it none of the fault branches below can
    // fire.
    const std::optional<Fault> fault = m_context.options.testMode ? m_context.faults.find(method.name) : std::nullopt;
    // An Expired fault expires the passport before the session check, so the same call then fails
    // as not validated unless its method is exempt.
    if (fault && fault->kind == Fault::Kind::Expired && !session.passport.isEmpty()) {
        m_context.passports.expire(session.passport);
        session.validated = false;
    }
    if (!exemptFromSessionCheck(method.name) &&
        (!session.validated || !m_context.passports.validUser(session.passport))) {
        session.validated = false;
        throw MethodError(NotValidated, notValidated());
    }

    MethodCall call{method, params, RpcJson(), session, m_context, callback};
    bool run = true;
    if (fault) {
        // Result answers with the injected value and skips both the handler and the result-type
        // check; Delay waits and then runs the call normally; Expired was handled above.
        switch (fault->kind) {
        case Fault::Kind::Result:
            call.result = fault->value;
            run = false;
            break;
        case Fault::Kind::Malformed:
            raw = QByteArrayLiteral("{\"jsonrpc\": \"2.0\", \"result\": {\"return\": tru");
            return {};
        case Fault::Kind::Exception:
            throw MethodError(rpc::ErrorCode::ServerError,
                              QStringLiteral("injected fault: %1 raised an exception").arg(method.name));
        case Fault::Kind::Delay:
            sleepUnlessStopping(m_context, fault->delayMs);
            break;
        case Fault::Kind::Expired:
            break;
        }
    }
    if (run) {
        MethodHandler handler;
        {
            std::lock_guard lock(m_mutex);
            handler = m_handlers.value(method.name);
        }
        if (!handler)
            throw MethodError(NotImplemented, notImplemented(method.name));
        // When admitMethod returns false the handler is skipped, yet call.result is still checked
        // against the signature's result type.
        if (admitMethod(call))
            handler(call);
        if (!rpc::fitsWireType(method.result, call.result))
            throw MethodError(InternalError, QStringLiteral("%1 produced a result of the wrong type").arg(method.name));
    }

    // Values a handler wrote into call.args for InOut parameters go back in signature order; all
    // other parameters are left out.
    RpcJson io = RpcJson::array();
    for (const rpc::ParamSignature &p : method.params) {
        if (p.direction == rpc::Direction::InOut)
            io.push_back(call.args.at(static_cast<size_t>(p.ordinal)));
    }
    return RpcJson{{"return", call.result}, {"io", std::move(io)}};
}

} // namespace harkel::server
