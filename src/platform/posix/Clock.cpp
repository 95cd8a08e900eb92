/*
 * Gives the local wall-clock time to the millisecond, turning the C library's years since 1900 and
 * months from 0 into calendar numbers.
 */
#include "platform/Clock.h"

#include <ctime>

namespace kestrix::platform {

LocalDateTime localNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(now.tv_nsec / 1000000)};
}

} // namespace kestrix::platform
