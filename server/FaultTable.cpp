/*
 * Keeps the injected faults keyed by server method name, with "*" as a catch-all key. set() parses
 * a definition, checks the method and the kind's argument, and then stores or removes an entry
 * under m_mutex. find() returns a copy, so callers keep the fault after the lock is released.
 */
#include "FaultTable.h"

#include "rpc/ServerMethods.h"
#include "variant/Error.h"

namespace harkel::server {

void FaultTable::set(const QString &definition)
{
    const qsizetype eq = definition.indexOf(QLatin1Char('='));
    // A missing '=' gives -1 and a leading '=' gives 0, so both are refused before any lookup.
    if (eq <= 0)
        throw Error(QStringLiteral("fault \"%1\": expected Method=kind").arg(definition));
    const QString method = definition.left(eq).trimmed();
    const rpc::MethodSignature *signature = nullptr;
    // "*" has no signature, so a result fault for all methods is not checked against any result
    // type.
    if (method != QStringLiteral("*")) {
        signature = rpc::findServerMethod(method);
        if (!signature)
            throw Error(QStringLiteral("fault \"%1\": unknown method %2").arg(definition, method));
    }
    const QString rest = definition.mid(eq + 1).trimmed();
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    // Only the first colon splits, so "result:{\"a\":1}" keeps the JSON's own colons in the
    // argument, which is not trimmed.
    const QString kind = colon < 0 ? rest : rest.left(colon);
    const QString argument = colon < 0 ? QString() : rest.mid(colon + 1);

    Fault fault{Fault::Kind::Exception, {}, 0};
    if (kind == QStringLiteral("none")) {
        std::lock_guard lock(m_mutex);
        // "none" removes the key exactly as written, while other kinds store under the signature's
        // name.
        m_faults.remove(method);
        return;
    } else if (kind == QStringLiteral("result")) {
        fault.kind = Fault::Kind::Result;
        if (!rpc::parseJson(argument.toUtf8(), fault.value))
            throw Error(QStringLiteral("fault \"%1\": result needs a JSON value").arg(definition));
        if (signature && !rpc::fitsWireType(signature->result, fault.value))
            throw Error(QStringLiteral("fault \"%1\": %2 does not fit the result type %3")
                            .arg(definition, argument, rpc::wireTypeName(signature->result)));
    } else if (kind == QStringLiteral("malformed")) {
        fault.kind = Fault::Kind::Malformed;
    } else if (kind == QStringLiteral("exception")) {
        fault.kind = Fault::Kind::Exception;
    } else if (kind == QStringLiteral("delay")) {
        fault.kind = Fault::Kind::Delay;
        bool ok = false;
        // An empty or non-numeric argument leaves ok false, and negative delays are refused, so
        // "delay" alone throws.
        fault.delayMs = argument.toInt(&ok);
        if (!ok || fault.delayMs < 0)
            throw Error(QStringLiteral("fault \"%1\": delay needs milliseconds").arg(definition));
    } else if (kind == QStringLiteral("expired")) {
        fault.kind = Fault::Kind::Expired;
    } else {
        throw Error(QStringLiteral("fault \"%1\": unknown kind %2").arg(definition, kind));
    }
    std::lock_guard lock(m_mutex);
    // A real method is stored under signature->name, the same name find() is called with.
    m_faults.insert(signature ? signature->name : method, fault);
}

void FaultTable::clear()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::optional<Fault> FaultTable::find(const QString &method) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_faults.constFind(method);
    // An exact method entry wins over "*", so one method can differ from the catch-all.
    if (it == m_faults.constEnd())
        it = m_faults.constFind(QStringLiteral("*"));
    if (it == m_faults.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace harkel::server
