#pragma once

// The items of the lookup controls and the threads that filter them.
//
// A lookup control keeps its items in a TWholeItems list; each item is a
// display text with a shared TItemInfo record. Its filter thread takes a
// snapshot of that list at the start of each pass (a cheap shared copy,
// under the list's lock), finds the items whose folded text holds the
// folded filter, and posts the result to the GUI thread, where RefreshGUI
// shows it. The worker never waits for the GUI thread, so the GUI thread may
// always wait for the worker. Records are shared, so the shown rows keep
// theirs alive whatever happens to the list, and a record's Checked flag is
// the one mark of the item wherever it is shown.
//
// The waiting protocol: the GUI thread does its work on the lists as
// guarded work (TFilterThread::TGuardedWork): it first lets messages run
// until the thread is parked and its last result is shown, then holds the
// thread: a woken thread starts no pass while any guarded work, however
// deeply nested, is under way.

#include "OrvelAFStandardCommon.h"

#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>

namespace harkel {

class TLookupListModel;
class TSuggestListBox;
class WaitCursor;

// One item's record. Only Checked ever changes, and only on the GUI thread
// while no pass runs.
struct TItemInfo {
    bool Checked = false;
    QString Code;
    bool InActive = false;
    QString UniqueForm; // NormalizeFarsi of the display text
};
using TItemInfoPtr = std::shared_ptr<TItemInfo>;

struct TListItem {
    QString Text;
    TItemInfoPtr Info;
};
using TListItems = QList<TListItem>;

} // namespace harkel

// Both members may be moved in memory as they are, which lets a list of
// items grow without touching every item's counts.
Q_DECLARE_TYPEINFO(harkel::TListItem, Q_RELOCATABLE_TYPE);

namespace harkel {

// A new item: its record unchecked, its text folded once.
TORMEC_EXPORT TListItem MakeListItem(const QString &Item, const QString &Code, bool InActive);

// A control's whole-item list, in insertion order, duplicates allowed. It
// changes on the GUI thread only, under the lock that a filter thread takes
// its snapshot with; every change counts up its version.
class TORMEC_EXPORT TWholeItems {
public:
    void Add(TListItem item);
    void Clear();
    // The items, for the GUI thread.
    const TListItems &Items() const { return m_items; }
    qsizetype Count() const { return m_items.size(); }
    // A copy of the items and the version it belongs to, for any thread.
    TListItems Snapshot(quint64 &version) const;
    quint64 Version() const { return m_version.load(std::memory_order_acquire); }

private:
    mutable QMutex m_mutex;
    TListItems m_items;
    std::atomic<quint64> m_version{0};
};

// One pass's result.
struct TFilterBatch {
    TListItems Items;    // the matches in insertion order; every item when the filter is empty
    TListItems Selected; // the checked items that do not match
};

// Points in a pass, for the test seam of SetPassHook.
enum class TPassStep {
    InPass,     // the snapshot is taken, the walk is about to start
    HandedOver, // the result is posted to the GUI thread
};

class TORMEC_EXPORT TFilterThread : public QThread {
    Q_OBJECT
public:
    // The thread starts parked. WholeItems must outlive it.
    explicit TFilterThread(TWholeItems *WholeItems, QObject *parent = nullptr);
    // Stops the thread (Stop).
    ~TFilterThread() override;

    QString Filter() const;
    // Sets the filter of the passes that start from now on; a pass under way
    // with another filter stops and runs again with this one.
    void SetFilter(const QString &text);
    // Lets the thread run a pass, now or, during guarded work, when the
    // outermost work ends. A wake-up is never lost. After a failed pass
    // ended the thread, this starts it again.
    void Wake();
    // No pass runs and none is due.
    bool IsParked() const;
    // Parked (or ended) with its last result shown: the rows are the ones
    // the thread last made, and no hand-over is on its way.
    bool Settled() const;
    // Lets messages run until the thread is parked and its last result is
    // shown, or it has ended. Returns at once during guarded work. Throws
    // harkel::Error when the thread was freed meanwhile (its control closed).
    void WaitForFilterThread();
    // How deeply guarded work is nested now (0: none).
    int WaitedDepth() const;
    // Tells the thread to end, wakes it and waits for it; restores the cursor.
    void Stop();
    // Whether the thread was told to end; a pass polls it.
    bool Terminating() const { return m_terminate.load(std::memory_order_relaxed); }

    // Work on the lists: waits for the thread, then holds it until the end
    // of the scope.
    class TGuardedWork {
    public:
        explicit TGuardedWork(TFilterThread &thread);
        ~TGuardedWork();
        TGuardedWork(const TGuardedWork &) = delete;
        TGuardedWork &operator=(const TGuardedWork &) = delete;

    private:
        TFilterThread &m_thread;
    };

    // Holds the thread as guarded work does, without waiting; only for a
    // thread known to be parked (IsParked).
    void BeginWaited();
    void EndWaited();

    // Test seam: called on the worker at the steps of every pass. It may
    // block (polling Terminating) or throw, which fails the pass.
    using TPassHook = std::function<void(TFilterThread *, TPassStep)>;
    void SetPassHook(TPassHook hook);

protected:
    // Shows a pass's result; GUI thread.
    virtual void RefreshGUI(const TFilterBatch &batch) = 0;
    void run() override;

private:
    struct TPostedResult {
        quint64 Pass;
        TFilterBatch Batch;
        bool Failed;
    };

    bool RunPass(const QString &filter, quint64 filterVersion, const TPassHook &hook, TFilterBatch &batch);
    void Post(quint64 pass, TFilterBatch batch, bool failed);
    Q_INVOKABLE void DeliverResults();

    TWholeItems *FWholeItems;

    mutable QMutex m_mutex;
    QWaitCondition m_wakeUp;
    // Under m_mutex:
    QString FFilter;
    QString FFilterUnique;
    bool m_wake = false;
    bool m_running = false;
    bool m_ended = false;
    int m_depth = 0;
    quint64 m_posted = 0;           // the last pass whose result (or failure) was posted
    QList<TPostedResult> m_results; // posted, not yet taken by the GUI thread
    TPassHook m_hook;
    // Read by a pass without the lock:
    std::atomic<quint64> m_filterVersion{0};
    std::atomic<bool> m_terminate{false};
    // Worker only:
    quint64 m_passCount = 0;
    // GUI thread only:
    quint64 m_handled = 0;
    std::unique_ptr<WaitCursor> m_cursor;
};

// The thread of a lookup check-list box: its rows become the matches and,
// under the header row, the checked items that do not match.
class TORMEC_EXPORT TCLBFilterThread : public TFilterThread {
    Q_OBJECT
public:
    TCLBFilterThread(TWholeItems *WholeItems, TLookupListModel *ListBox, QObject *parent = nullptr);
    // The header row's index in the shown rows, -1 when there is none.
    int HeaderPos() const { return FHeaderPos; }

protected:
    void RefreshGUI(const TFilterBatch &batch) override;

private:
    TLookupListModel *ListBox;
    int FHeaderPos = -1;
};

// The thread of a suggestion list: its rows become the matches, and the
// item chosen before stays chosen when it is still shown.
class TORMEC_EXPORT TLBFilterThread : public TFilterThread {
    Q_OBJECT
public:
    TLBFilterThread(TWholeItems *WholeItems, TSuggestListBox *ListBox, QObject *parent = nullptr);
    // Called at the end of each hand-over.
    std::function<void()> AfterRefreshGUI;

protected:
    void RefreshGUI(const TFilterBatch &batch) override;

private:
    TSuggestListBox *ListBox;
};

} // namespace harkel
