/*
 * Runs the Qt event loop until a condition holds or the time since the last progress runs out.
 */
#include "admin/UXAdminWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>

bool AdminWait(const std::function<bool()>& done, int timeoutMs, const std::function<int64_t()>& activity) {
    QElapsedTimer t;
    t.start();
    int64_t seen = activity ? activity() : 0;
    while (!done()) {
        if (activity && activity() != seen) {
            seen = activity();
            t.restart();
        }
        // On timeout, done() is checked once more, so a condition met during the last event pass
        // still counts.
        if (t.elapsed() > timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}
