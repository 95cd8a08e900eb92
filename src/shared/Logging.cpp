/*
 * Defines the four log categories that code streams its warnings to.
 */
#include "shared/Logging.h"

Q_LOGGING_CATEGORY(lcLaunch, "kestrix.launch")
Q_LOGGING_CATEGORY(lcIcons, "kestrix.icons")
Q_LOGGING_CATEGORY(lcSettings, "kestrix.settings")
Q_LOGGING_CATEGORY(lcGrid, "kestrix.grid")
