#include "OrvelAFStandardThreads.h"

#include "OrvelAFStandardModel.h"
#include "OrvelAFStandardSuggest.h"

#include "text/FarsiText.h"
#include "variant/Error.h"
#include "widgets/WaitCursor.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QStringMatcher>

Q_LOGGING_CATEGORY(lcFilterThread, "harkel.tormec.filter")

namespace harkel {

const QString kOtherCheckedHeader = QStringLiteral("سایر انتخاب شدگان ...");

namespace {

// Parks the calling thread until the condition is signalled. The wait
// gives up and takes back the mutex inside Qt's library, out of a thread
// sanitizer's sight; the notes around it (nothing in other builds) tell it.
void WaitForWakeUp(QWaitCondition &condition, QMutex &mutex)
{
    QtTsan::mutexPreUnlock(&mutex, 0);
    QtTsan::mutexPostUnlock(&mutex, 0);
    condition.wait(&mutex);
    QtTsan::mutexPreLock(&mutex, 0);
    QtTsan::mutexPostLock(&mutex, 0, 0);
}

} // namespace

TListItem MakeListItem(const QString &Item, const QString &Code, bool InActive)
{
    auto info = std::make_shared<TItemInfo>();
    info->Code = Code;
    info->InActive = InActive;
    info->UniqueForm = NormalizeFarsi(Item);
    return TListItem{Item, std::move(info)};
}

// --- TWholeItems ---

void TWholeItems::Add(TListItem item)
{
    QMutexLocker lock(&m_mutex);
    m_items.append(std::move(item));
    m_version.fetch_add(1, std::memory_order_release);
}

void TWholeItems::Clear()
{
    TListItems old;
    {
        QMutexLocker lock(&m_mutex);
        old.swap(m_items);
        m_version.fetch_add(1, std::memory_order_release);
    }
    // The records go (unless shown rows still hold them) outside the lock.
}

TListItems TWholeItems::Snapshot(quint64 &version) const
{
    QMutexLocker lock(&m_mutex);
    version = m_version.load(std::memory_order_relaxed);
    return m_items;
}

// --- TFilterThread ---

TFilterThread::TFilterThread(TWholeItems *WholeItems, QObject *parent) : QThread(parent), FWholeItems(WholeItems)
{
    start();
}

TFilterThread::~TFilterThread()
{
    Stop();
}

QString TFilterThread::Filter() const
{
    QMutexLocker lock(&m_mutex);
    return FFilter;
}

void TFilterThread::SetFilter(const QString &text)
{
    const QString unique = NormalizeFarsi(text);
    QMutexLocker lock(&m_mutex);
    FFilter = text;
    if (unique != FFilterUnique) {
        FFilterUnique = unique;
        m_filterVersion.fetch_add(1, std::memory_order_relaxed);
    }
}

void TFilterThread::Wake()
{
    bool restart = false;
    {
        QMutexLocker lock(&m_mutex);
        if (m_terminate)
            return;
        m_wake = true;
        restart = m_ended;
        m_wakeUp.wakeOne();
    }
    if (restart) {
        wait(); // the loop has ended; the thread is finishing
        {
            QMutexLocker lock(&m_mutex);
            m_ended = false;
        }
        start();
    }
    if (!m_cursor)
        m_cursor = std::make_unique<WaitCursor>();
}

bool TFilterThread::IsParked() const
{
    QMutexLocker lock(&m_mutex);
    return !m_running && !m_wake;
}

int TFilterThread::WaitedDepth() const
{
    QMutexLocker lock(&m_mutex);
    return m_depth;
}

bool TFilterThread::Settled() const
{
    QMutexLocker lock(&m_mutex);
    return (m_ended || (!m_running && !m_wake)) && m_handled >= m_posted;
}

void TFilterThread::WaitForFilterThread()
{
    QPointer<TFilterThread> alive(this);
    while (WaitedDepth() == 0 && !Settled()) {
        // Every change that settles the thread posts an event, so waiting
        // for events does not miss it.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!alive)
            throw Error(QStringLiteral("فهرست در هنگام انتظار برای پالایش بسته شد"));
    }
}

void TFilterThread::BeginWaited()
{
    QMutexLocker lock(&m_mutex);
    ++m_depth;
}

void TFilterThread::EndWaited()
{
    QMutexLocker lock(&m_mutex);
    if (--m_depth == 0)
        m_wakeUp.wakeOne(); // a wake-up that came meanwhile starts its pass now
}

void TFilterThread::Stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_terminate = true;
        m_wakeUp.wakeAll();
    }
    wait();
    m_cursor.reset();
}

void TFilterThread::SetPassHook(TPassHook hook)
{
    QMutexLocker lock(&m_mutex);
    m_hook = std::move(hook);
}

TFilterThread::TGuardedWork::TGuardedWork(TFilterThread &thread) : m_thread(thread)
{
    thread.WaitForFilterThread();
    thread.BeginWaited();
}

TFilterThread::TGuardedWork::~TGuardedWork()
{
    m_thread.EndWaited();
}

void TFilterThread::run()
{
    QMutexLocker lock(&m_mutex);
    while (!m_terminate) {
        if (!m_wake || m_depth > 0) {
            WaitForWakeUp(m_wakeUp, m_mutex);
            continue;
        }
        m_wake = false;
        m_running = true;
        const quint64 pass = ++m_passCount;
        const QString filter = FFilterUnique;
        const quint64 filterVersion = m_filterVersion.load(std::memory_order_relaxed);
        const TPassHook hook = m_hook;
        lock.unlock();

        TFilterBatch batch;
        bool complete = false;
        QString failure;
        try {
            complete = RunPass(filter, filterVersion, hook, batch);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("unknown exception");
        }

        lock.relock();
        m_running = false;
        if (!failure.isEmpty()) {
            // The loop ends; the next wake-up starts the thread again.
            qCWarning(lcFilterThread) << "a filter pass failed:" << failure;
            Post(pass, {}, true);
            break;
        }
        if (!complete) {
            // The filter or the items changed, or the thread is ending: the
            // result is not shown, and the pass runs again at once.
            m_wake = m_wake || !m_terminate;
            continue;
        }
        Post(pass, std::move(batch), false);
        if (hook) {
            lock.unlock();
            try {
                hook(this, TPassStep::HandedOver);
            } catch (...) {
            }
            lock.relock();
        }
    }
    m_ended = true;
}

bool TFilterThread::RunPass(const QString &filter, quint64 filterVersion, const TPassHook &hook, TFilterBatch &batch)
{
    quint64 itemsVersion = 0;
    const TListItems snapshot = FWholeItems->Snapshot(itemsVersion);
    if (hook)
        hook(this, TPassStep::InPass);
    const auto unchanged = [&] {
        return !m_terminate.load(std::memory_order_relaxed) &&
               m_filterVersion.load(std::memory_order_relaxed) == filterVersion &&
               FWholeItems->Version() == itemsVersion;
    };
    if (filter.isEmpty()) {
        batch.Items = snapshot;
        return unchanged();
    }
    const QStringMatcher matcher(filter); // prepared once for the whole walk
    for (const TListItem &item : snapshot) {
        if (!unchanged())
            return false;
        if (matcher.indexIn(item.Info->UniqueForm) >= 0)
            batch.Items.append(item);
        else if (item.Info->Checked)
            batch.Selected.append(item);
    }
    return unchanged();
}

void TFilterThread::Post(quint64 pass, TFilterBatch batch, bool failed)
{
    // Under m_mutex. The call carries nothing: the result waits here, so
    // the GUI thread takes it under the same lock.
    m_posted = pass;
    m_results.append(TPostedResult{pass, std::move(batch), failed});
    QMetaObject::invokeMethod(this, "DeliverResults", Qt::QueuedConnection);
}

void TFilterThread::DeliverResults()
{
    QList<TPostedResult> results;
    {
        QMutexLocker lock(&m_mutex);
        results.swap(m_results);
    }
    // The newest result is shown; older ones only count as handled.
    const TPostedResult *newest = nullptr;
    for (const TPostedResult &result : std::as_const(results)) {
        m_handled = std::max(m_handled, result.Pass);
        if (!result.Failed)
            newest = &result;
    }
    if (newest) {
        try {
            RefreshGUI(newest->Batch);
        } catch (const std::exception &e) {
            qCWarning(lcFilterThread) << "showing a filter result failed:" << e.what();
        }
    }
    if (Settled())
        m_cursor.reset();
}

// --- TCLBFilterThread ---

TCLBFilterThread::TCLBFilterThread(TWholeItems *WholeItems, TLookupListModel *ListBox, QObject *parent)
    : TFilterThread(WholeItems, parent), ListBox(ListBox)
{
    ListBox->SetHeaderText(kOtherCheckedHeader);
}

void TCLBFilterThread::RefreshGUI(const TFilterBatch &batch)
{
    ListBox->SetRows(batch.Items, batch.Selected, !batch.Selected.isEmpty());
    FHeaderPos = ListBox->HeaderPos();
}

// --- TLBFilterThread ---

TLBFilterThread::TLBFilterThread(TWholeItems *WholeItems, TSuggestListBox *ListBox, QObject *parent)
    : TFilterThread(WholeItems, parent), ListBox(ListBox)
{
}

void TLBFilterThread::RefreshGUI(const TFilterBatch &batch)
{
    ListBox->ShowRows(batch.Items);
    if (AfterRefreshGUI)
        AfterRefreshGUI();
}

} // namespace harkel
