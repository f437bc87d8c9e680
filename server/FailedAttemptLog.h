#pragma once

// Failed and refused attempts at logging in (or at the transport account),
// as the event log shows them: one row per source and name tried in each
// window of time. The row is written at the window's first failed check and
// rewritten with the window's counts once it has closed: how many attempts
// were checked and wrong, and how many were refused before any check.
// Attempts refused with a name that failed no check in the window count in
// one row for their source. The counts of a window that closes without a
// further attempt are written by flush, which the server runs periodically
// and as it stops. Shared by all connection threads; beyond kMaxWindows
// open windows, the oldest are written and closed early.

#include <QHash>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <mutex>
#include <vector>

namespace harkel::server {

class FailedAttemptLog {
public:
    // Milliseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;
    static constexpr qsizetype kMaxWindows = 10000;

    // named: the row of one name, with %1 for it; others: the row of the
    // refused attempts with other names.
    FailedAttemptLog(QString named, QString others, qint64 windowMs, Clock clock = {});

    // An attempt from the address whose password was checked and wrong.
    void failed(QSqlDatabase &db, const QString &address, const QString &name);
    // An attempt from the address refused before its password was checked.
    void refused(QSqlDatabase &db, const QString &address, const QString &name);
    // Writes the counts of the windows that have closed (of all with
    // everything) and forgets those windows.
    void flush(QSqlDatabase &db, bool everything = false);

private:
    struct Window {
        QString address; // as the window's first attempt came from it
        QString name;
        bool named = true;
        qint64 startMs = 0;
        qint64 row = -1; // its log row, once written
        int failed = 0;
        int refused = 0;
        bool writing = false; // its first row is being written: it stays open till then
    };

    qint64 now() const;
    QString messageOf(const Window &window, bool counted) const;
    // Whether the window's time is over and its row written, so that its
    // counts may be.
    bool closed(const Window &window, qint64 nowMs) const;
    // With m_mutex held: the open window of the key, a new one when there is
    // none; a closed one, and the oldest when too many are open, go to done.
    Window &windowLocked(const QString &key, const QString &address, const QString &name, bool named, qint64 nowMs,
                         std::vector<Window> &done);
    // Writes the windows' counts, in one transaction; rows that cannot be
    // written are warned of and dropped.
    void write(QSqlDatabase &db, const std::vector<Window> &done);
    // Adds the window's row and returns its id; the caller holds the write
    // transaction. Throws harkel::Error.
    static qint64 addRow(QSqlDatabase &db, const Window &window, const QString &message);

    const QString m_named;
    const QString m_others;
    const qint64 m_windowMs;
    Clock m_clock;
    std::mutex m_mutex;
    QHash<QString, Window> m_windows;
};

} // namespace harkel::server
