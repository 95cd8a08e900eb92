#pragma once

// Where Kestrix says why something it passes over silently did not work: a tool that did
// not start, an icon that could not be read. Printed on standard error by default; chosen
// by category with QT_LOGGING_RULES, e.g. QT_LOGGING_RULES="kestrix.icons=false".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLaunch)
Q_DECLARE_LOGGING_CATEGORY(lcIcons)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcGrid)

namespace kestrix {

// Inside a catch block: logs the exception being handled as a warning of `category`, after
// `context` (what was being done).
void warnCaught(const QLoggingCategory& (*category)(), const char* context);

} // namespace kestrix
