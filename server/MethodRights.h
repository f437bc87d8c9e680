#pragma once

// The rights every server method and dataset provider asks of its caller, in
// one table, and the checks the dispatcher runs before a handler or a
// provider. They read the caller's rights as the client's access manager does:
// an action may be used when its level is 2. A document method asks the rights
// of "Doc" + its form type, a report's of "Rep" + its code, a tool's of its
// tool item; the registry's own writes (rule documents, registrations, packs,
// base tables) are the administrator's alone. A method the table does not
// name is the administrator's too.

#include "rpc/RpcJson.h"

#include <QString>

namespace harkel::server {

struct MethodCall;
struct ServerContext;
struct Session;

// The text of every refusal for want of a right.
QString notPermittedText();

// Checks the caller's right for the method about to run. On a refusal the
// call is answered as the method answers a failure (its failure result, the
// text in its ErrorMessage or Report, Allow false, and the method's code for
// a refusal) and false comes back: the handler must not run. Throws
// harkel::Error on a database failure.
bool admitMethod(MethodCall &call);

// Checks the caller's right for opening a provider's dataset with the
// request's parameters; throws MethodError with the not-permitted text.
void admitDataset(Session &session, ServerContext &context, const QString &provider, const rpc::RpcJson &params);

} // namespace harkel::server
