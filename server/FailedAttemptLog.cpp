/*
 * Counts failed and refused login attempts per time window and writes them to the event log as one
 * row per window. Each call takes m_mutex only to update m_windows and to collect windows that
 * have closed into a local list. The database is written after the lock is released. The first
 * failure of a named window is written at once, and the window is marked writing until its row id
 * is stored back. When the window closes, write() either adds a row or rewrites that one with the
 * counts. flush() closes windows by time, or closes all of them, and write() stores each batch in
 * one transaction.
 */
#include "FailedAttemptLog.h"

#include "ClientSource.h"
#include "Dispatcher.h"
#include "EventLog.h"
#include "ServerSql.h"
#include "variant/Error.h"

#include <QList>

#include <algorithm>
#include <chrono>
#include <optional>

namespace harkel::server {

// The window is at least 1 ms, so a zero or negative length cannot close a window the moment it
// opens; with 1 ms, messageOf still reports (1+999)/1000 = 1 second.
FailedAttemptLog::FailedAttemptLog(QString named, QString others, qint64 windowMs, Clock clock)
    : m_named(std::move(named)), m_others(std::move(others)), m_windowMs(std::max<qint64>(1, windowMs)),
      m_clock(std::move(clock))
{
}

qint64 FailedAttemptLog::now() const
{
    // A clock given to the constructor supplies the time; otherwise steady_clock milliseconds are
    // used, which never go back, so elapsed times are never negative.
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString FailedAttemptLog::messageOf(const Window &window, bool counted) const
{
    // A named window fills %1 of m_named with ShownText of its name; a window for the source alone
    // uses m_others as given.
    const QString head = window.named ? m_named.arg(ShownText(window.name)) : m_others;
    if (!counted)
        return head;
    // The counted form appends the total attempts, the window length in whole seconds rounded up,
    // and the two counts; for example, a 1500 ms window with 3 failed and 2 refused gives 5, 2, 3
    // and 2.
    return QStringLiteral("%1؛ %2 تلاش در %3 ثانیه: %4 با رمز نادرست، %5 رد شده پیش از بررسی رمز")
        .arg(head)
        .arg(window.failed + window.refused)
        .arg((m_windowMs + 999) / 1000)
        .arg(window.failed)
        .arg(window.refused);
}

bool FailedAttemptLog::closed(const Window &window, qint64 nowMs) const
{
    // A window whose first row is still being written never counts as closed, so its row id is in
    // place before write() decides between adding and updating.
    return !window.writing && nowMs - window.startMs >= m_windowMs;
}

FailedAttemptLog::Window &FailedAttemptLog::windowLocked(const QString &key, const QString &address,
                                                         const QString &name, bool named, qint64 nowMs,
                                                         std::vector<Window> &done)
{
    auto it = m_windows.find(key);
    // A closed window found under the key goes to done for writing, and a fresh window starts at
    // nowMs under the same key.
    if (it != m_windows.end() && closed(*it, nowMs)) {
        done.push_back(*it);
        m_windows.erase(it);
        it = m_windows.end();
    }
    if (it != m_windows.end())
        return *it;
    // With 10000 windows, nth_element puts the 2500th smallest start at cut. Every window that
    // started at or before it, and is not being written, is handed to done. Ties can remove more
    // than a quarter, and windows being written stay.
    if (m_windows.size() >= kMaxWindows) {
        // The quarter opened first is written now.
        QList<qint64> starts;
        starts.reserve(m_windows.size());
        for (const Window &w : std::as_const(m_windows))
            starts << w.startMs;
        const auto cut = starts.begin() + starts.size() / 4;
        std::nth_element(starts.begin(), cut, starts.end());
        const qint64 before = *cut;
        for (auto w = m_windows.begin(); w != m_windows.end();) {
            if (w->startMs <= before && !w->writing) {
                done.push_back(*w);
                w = m_windows.erase(w);
            } else {
                ++w;
            }
        }
    }
    // The new window starts with no attempts, row -1 and writing false. The returned reference is
    // into the hash, so the caller uses it only while m_mutex is held.
    return *m_windows.insert(key, Window{address, name, named, nowMs});
}

qint64 FailedAttemptLog::addRow(QSqlDatabase &db, const Window &window, const QString &message)
{
    Session session;
    session.peer = window.address;
    // The row carries only the window's address as peer and is logged as an error; the returned id
    // is what a later update targets.
    return WriteLog(db, session, {LogAction::Error, {}, 0, 0, {}, message});
}

void FailedAttemptLog::failed(QSqlDatabase &db, const QString &address, const QString &name)
{
    const QString key = ClientSourceAndName(address, name);
    std::vector<Window> done;
    std::optional<Window> opened;
    {
        std::lock_guard lock(m_mutex);
        Window &window = windowLocked(key, address, name, true, now(), done);
        ++window.failed;
        // Only the attempt that opens the window writes a row at once. Marking it writing keeps
        // closed() and eviction from taking it. A copy is taken because the hash reference is
        // invalid once the lock is released.
        if (window.failed + window.refused == 1) {
            window.writing = true;
            opened = window;
        }
    }
    // Windows closed by this call are written before the first row, and also outside the lock.
    write(db, done);
    if (!opened)
        return;
    // The first failure of the window shows at once. Written without the
    // lock, so that no other attempt waits for the database meanwhile; the
    // window stays open until its row is known.
    qint64 row = -1;
    // If the write throws, row stays -1 and is stored that way, so write() later adds a fresh row
    // for this window instead of updating one.
    try {
        WriteTransaction tx(db);
        row = addRow(db, *opened, messageOf(*opened, false));
        tx.commit();
    } catch (const Error &e) {
        qWarning("ztserver: a refused attempt was not logged: %s", qUtf8Printable(e.message()));
    }
    std::lock_guard lock(m_mutex);
    // The window may have been removed meanwhile by flush with everything, which ignores writing;
    // then the row id is not kept anywhere.
    const auto it = m_windows.find(key);
    if (it != m_windows.end()) {
        it->row = row;
        it->writing = false;
    }
}

void FailedAttemptLog::refused(QSqlDatabase &db, const QString &address, const QString &name)
{
    std::vector<Window> done;
    {
        std::lock_guard lock(m_mutex);
        const qint64 nowMs = now();
        const auto named = m_windows.find(ClientSourceAndName(address, name));
        // A refusal joins the named window only while its time is still running. Otherwise it
        // counts in the source's window, keyed by ClientSource with no name and named false, which
        // is opened if needed.
        if (named != m_windows.end() && nowMs - named->startMs < m_windowMs) {
            ++named->refused;
        } else {
            ++windowLocked(ClientSource(address), address, {}, false, nowMs, done).refused;
        }
    }
    write(db, done);
}

void FailedAttemptLog::flush(QSqlDatabase &db, bool everything)
{
    std::vector<Window> done;
    {
        std::lock_guard lock(m_mutex);
        const qint64 nowMs = now();
        for (auto it = m_windows.begin(); it != m_windows.end();) {
            if (everything || closed(*it, nowMs)) {
                done.push_back(*it);
                it = m_windows.erase(it);
            } else {
                ++it;
            }
        }
    }
    write(db, done);
}

void FailedAttemptLog::write(QSqlDatabase &db, const std::vector<Window> &done)
{
    // A window whose one failure has its row already has nothing to add.
    const auto attempts = [](const Window &w) { return w.failed + w.refused; };
    // A window is counted when it holds more attempts than its row already shows. For example, a
    // written row with a single failure gives 1 > 1, false, and is skipped; the same window with
    // row -1 gives 1 > 0.
    const auto counted = [&](const Window &w) { return attempts(w) > (w.row < 0 ? 0 : 1); };
    if (std::none_of(done.begin(), done.end(), counted))
        return;
    // One transaction for them all: a flush may close thousands.
    try {
        WriteTransaction tx(db);
        for (const Window &window : done) {
            if (!counted(window))
                continue;
            // A window without a row needs one added, either because it is a source window or
            // because its first write failed. It gets the plain head only when it holds a single
            // failure; otherwise it gets the counts.
            if (window.row < 0)
                addRow(db, window, messageOf(window, window.refused > 0 || attempts(window) > 1));
            else
                RunSql(db, QStringLiteral("UPDATE log SET message = ? WHERE id = ?"),
                       {messageOf(window, true), window.row});
        }
        tx.commit();
    } catch (const Error &e) {
        // Any error rolls back the whole batch, so all counts in done are lost and only this
        // warning remains.
        qWarning("ztserver: the counts of refused attempts were not logged: %s", qUtf8Printable(e.message()));
    }
}

} // namespace harkel::server
