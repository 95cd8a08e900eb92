/*
 * Passes on each end request that the platform layer has collected as a Qt signal, with a socket
 * notifier waking the event loop to fetch them.
 */
#include "app/UnixSignals.h"

#include "platform/Startup.h"

#include <QSocketNotifier>

namespace kestrix {

UnixSignals::UnixSignals(QObject* parent) : QObject(parent) {
    const int requests = platform::watchEndRequests();
    // Without a descriptor no notifier exists, so nothing is ever emitted.
    if (requests < 0)
        return;
    notifier_ = new QSocketNotifier(requests, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &UnixSignals::readSignal);
}

UnixSignals::~UnixSignals() {
    platform::stopEndRequests();
}

void UnixSignals::readSignal() {
    for (const int number : platform::takeEndRequests())
        emit terminationRequested(number);
}

} // namespace kestrix
