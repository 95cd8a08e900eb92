#pragma once

#include "core/DateTimeText.h"

namespace kestrix::platform {

// The local date and time now.
LocalDateTime localNow();

} // namespace kestrix::platform
