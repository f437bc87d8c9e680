#pragma once

// Helpers of the standard-control tests: a watchdog that ends a hung test,
// a beep counter, a gate that holds filter passes, a form laid out right to
// left in a Persian font, and ways to filter, read rows and type.

#include "OrvelAFStandardLookup.h"
#include "TypeText.h"

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QSemaphore>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace harkel::test {

// Ends the test program with a message when the scope it guards has not
// ended in time: a hang fails the test instead of stalling the suite.
class Watchdog {
public:
    explicit Watchdog(const char *what, std::chrono::seconds limit = std::chrono::seconds(120))
        : m_thread([this, what, limit] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                  std::fprintf(stderr, "watchdog: \"%s\" did not end within %lld s\n", what,
                               static_cast<long long>(limit.count()));
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// Counts the controls' beeps while it lives.
class BeepCounter {
public:
    BeepCounter()
    {
        SetAFBeeper([this] { ++m_beeps; });
    }
    ~BeepCounter() { SetAFBeeper({}); }
    int Beeps() const { return m_beeps; }

private:
    int m_beeps = 0;
};

// Holds every filter pass at one step until Release (or until the thread is
// told to end). Entered counts the passes that reached the step.
class PassGate {
public:
    explicit PassGate(TPassStep step) : m_step(step) {}

    TFilterThread::TPassHook Hook()
    {
        return [this](TFilterThread *thread, TPassStep step) {
            if (step != m_step)
                return;
            m_entered.release();
            ++m_passes;
            while (!m_release.tryAcquire(1, 5)) {
                if (thread->Terminating())
                    return;
            }
        };
    }
    // Waits (without letting messages run) until a pass is held.
    bool WaitEntered(int ms = 60000) { return m_entered.tryAcquire(1, ms); }
    void Release(int passes = 1) { m_release.release(passes); }
    int Passes() const { return m_passes; }

private:
    TPassStep m_step;
    QSemaphore m_entered;
    QSemaphore m_release;
    std::atomic<int> m_passes{0};
};

// A form as the program lays it out: right to left, in a Persian font.
inline void MakePersianForm(QWidget &form)
{
    form.setLayoutDirection(Qt::RightToLeft);
    QFont font(QStringLiteral("Noto Sans Arabic"));
    font.setPointSize(10);
    form.setFont(font);
}

// The texts of the shown rows, the header's included.
inline QStringList ShownTexts(const TLookupListModel &rows)
{
    QStringList texts;
    for (int row = 0; row < rows.rowCount(); ++row)
        texts.append(rows.data(rows.index(row)).toString());
    return texts;
}

// Sets a check-list box's filter and waits until its rows show it.
inline void ApplyFilter(TAFLUCheckListBox &box, const QString &filter)
{
    box.SetFilter(filter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.FilterThread()->Filter() == filter; }, 10000));
    box.WaitForFilterThread();
}

} // namespace harkel::test
