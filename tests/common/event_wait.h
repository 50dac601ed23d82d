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

}  // namespace testwait
