#pragma once

#include "core/LaunchChain.h"

#include <QPointer>
#include <QString>
#include <string>

class QWidget;

namespace kestrix {

// A desktop notification: its summary line, its body (plain text) and the picture it shows: an
// image file ("" or one that cannot be read: Kestrix's icon).
struct DesktopNotice {
    QString summary;
    QString body;
    std::string picture{};
};

// That a program of a tool could not start: "Could not start <tool name>" (the program's path
// for a tool without a name), and in the body the program and the reason.
DesktopNotice startFailureNotice(const StartFailure& failure);
// That a tool asked for without a menu (--again, --tool) did not start, and why.
DesktopNotice unstartedNotice(const std::string& why);

// Shows `notice` as a desktop notification from Kestrix, with Kestrix's icon, through the
// freedesktop notification service on the session bus, when a session bus is named in the
// environment (no bus is ever launched). Fire and forget: the call never waits for the
// service's answer, and a session without the service only loses the notice. Returns whether
// the message was handed to the bus.
// `wait`: the call waits (a few seconds at most) for the service to take it, for a process
// that ends right after.
bool notifyDesktop(const DesktopNotice& notice, bool wait = false);

// Tells each program of a chosen tool that did not start: in the log at once, then on the GUI
// thread in an error box over `window` while it is shown (the configuration window), else as a
// desktop notification (a pop-up run has no window left to show it). Never waits for either.
class StartFailureTeller : public StartFailureReport {
public:
    explicit StartFailureTeller(QWidget* window) : window_(window) {}
    void startFailed(const StartFailure& failure) override;

private:
    QPointer<QWidget> window_;
};

} // namespace kestrix
