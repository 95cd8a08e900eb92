#pragma once

#include <QString>

namespace kestrix {

// The text of the notice that a tool could not start: "Kestrix: could not start <name>:
// <reason>".
QString startFailureNotice(const QString& name, const QString& reason);

// Shows `text` as a desktop notification through the freedesktop notification service on the
// session bus, when a session bus is named in the environment (no bus is ever launched).
// Fire and forget: the call never waits for the service's answer, and a session without the
// service only loses the notice. Returns whether the message was handed to the bus.
bool notifyDesktop(const QString& text);

} // namespace kestrix
