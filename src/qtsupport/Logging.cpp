/*
 * Defines four log categories and a helper that logs the exception being handled.
 */
#include "qtsupport/Logging.h"

#include <exception>

Q_LOGGING_CATEGORY(lcLaunch, "kestrix.launch")
Q_LOGGING_CATEGORY(lcIcons, "kestrix.icons")
Q_LOGGING_CATEGORY(lcSettings, "kestrix.settings")
Q_LOGGING_CATEGORY(lcGrid, "kestrix.grid")

namespace kestrix {

void warnCaught(const QLoggingCategory& (*category)(), const char* context) {
    try {
        // Rethrown so that the handlers below can sort it by type; outside a catch block this ends
        // the program.
        throw;
    } catch (const std::exception& error) {
        qCWarning(category, "%s: %s", context, error.what());
    } catch (...) {
        qCWarning(category, "%s: an unknown error", context);
    }
}

} // namespace kestrix
