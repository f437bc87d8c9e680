#pragma once

// How much one request may cost the server: the longest frame before and
// after the login, how many JSON values a request may hold, and the turn a
// user's large requests take one after another, so that a user's parallel
// connections cannot multiply the memory one large call needs.

#include <QSet>
#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>

class QSqlDatabase;

namespace harkel::server {

struct ServerOptions;

// The longest frame before the session has logged in: every call it may
// make then carries a few short texts.
constexpr quint32 kMaxFrameBeforeLogin = 64 * 1024;
// Frames longer than this wait for their user's large-call turn.
constexpr quint32 kLargeFrame = 256 * 1024;
// The most JSON values one request may hold: the protocol's calls carry
// their records as text, so a handful is the rule.
constexpr qsizetype kMaxRequestValues = 10000;
// A call whose frame or reply is longer than this hands its memory back to
// the system once answered.
constexpr qsizetype kTrimAfterBytes = 1024 * 1024;

// The organisation's attachment limit in KB ("MaxDocAttachSize"); 0 for
// none. Throws harkel::Error.
qint64 attachmentLimitKB(QSqlDatabase &db);

// The longest frame a logged-in client may send: the largest document (its
// JSON text written once more as a text of the frame) or an attachment of
// up to twice the limit in base64, whichever is longer, with room for the
// call around it; the protocol's own limit when attachments have none.
quint32 maxFrameAfterLogin(const ServerOptions &options, qint64 attachmentLimitKB);

// One large call at a time per user.
class LargeCallTurns {
public:
    // Waits for the user's turn; false, without it, when keepWaiting says
    // no more.
    bool enter(const QString &userId, const std::function<bool()> &keepWaiting);
    void leave(const QString &userId);

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    QSet<QString> m_busy;
};

} // namespace harkel::server
