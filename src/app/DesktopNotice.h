#pragma once

#include "core/LaunchChain.h"

#include <QPointer>
#include <QString>

class QWidget;

namespace kestrix {

// The text of the notice that a tool could not start: "Kestrix: could not start <name>:
// <reason>".
QString startFailureNotice(const QString& name, const QString& reason);

// Shows `text` as a desktop notification through the freedesktop notification service on the
// session bus, when a session bus is named in the environment (no bus is ever launched).
// Fire and forget: the call never waits for the service's answer, and a session without the
// service only loses the notice. Returns whether the message was handed to the bus.
bool notifyDesktop(const QString& text);

// Tells each program of a chosen tool that did not start: in the log at once, then on the GUI
// thread in an error box over `window` while it is shown (the configuration window), else as a
// desktop notification (a pop-up run has no window left to show it). Never waits for either.
class StartFailureTeller : public StartFailureReport {
public:
    explicit StartFailureTeller(QWidget* window) : window_(window) {}
    void startFailed(const std::string& path, const std::string& why) override;

private:
    QPointer<QWidget> window_;
};

} // namespace kestrix
