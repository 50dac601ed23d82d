#pragma once
// Waiting in tests for what the event loop brings about. The guard only turns
// a hang into a failure; nothing here measures time.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace testwait {

// Runs the event loop until the condition holds, false once guardMs have
// passed. Unlike QTest::qWaitFor it sleeps only until the next event, not in
// 10 ms steps: one step per block of a read or per reading would make the
// tests many times slower.
template <typename Condition>
bool runEventsUntil(Condition condition, int guardMs) {
    const QDeadlineTimer guard(guardMs);
    QTimer tick;  // wakes the loop now and then so that the guard is looked at
    tick.start(20);
    while (!condition()) {
        if (guard.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the event loop until a timer started now has fired `ms` later. Qt
// fires a thread's timers in the order they fall due, so every timer of this
// thread due before then (a time-out under test, with its few percent of
// slack) has fired and done its work when this returns, however slow the
// machine. For checks that nothing happened.
inline bool runEventsPast(int ms) {
    QTimer later;
    later.setSingleShot(true);
    later.setTimerType(Qt::PreciseTimer);
    bool fired = false;
    QObject::connect(&later, &QTimer::timeout, [&fired] { fired = true; });
    later.start(ms);
    return runEventsUntil([&fired] { return fired; }, ms + 60'000);
}

}  // namespace testwait
