#pragma once

// Faults injected per method in test mode. A definition is
// "Method=kind[:argument]" with Method a server method's name or "*" for all:
//   result:<json>  answer this result without running the method (in-out
//                  values come back as sent)
//   malformed      answer bytes that are not JSON
//   exception      the method raises an error
//   delay:<ms>     wait before running the method
//   expired        the session's passport has expired
//   none           remove the method's fault

#include "rpc/RpcJson.h"

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace harkel::server {

struct Fault {
    enum class Kind { Result, Malformed, Exception, Delay, Expired };
    Kind kind;
    rpc::RpcJson value; // Result
    int delayMs = 0;    // Delay
};

class FaultTable {
public:
    // Throws harkel::Error for a bad definition or an unknown method.
    void set(const QString &definition);
    void clear();
    // The fault for the method, else the one for "*".
    std::optional<Fault> find(const QString &method) const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, Fault> m_faults;
};

} // namespace harkel::server
