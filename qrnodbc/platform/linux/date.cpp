// The local date and time.
#include "platform/platform.h"

#include <ctime>

// Fills date with the current local time, turning tm's years since 1900 and zero-based months into
// calendar numbers.
void PlatLocalDate(PlatDate* date) {
    time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    date->Year = local.tm_year + 1900;
    date->Month = local.tm_mon + 1;
    date->Day = local.tm_mday;
    date->Hour = local.tm_hour;
    date->Minute = local.tm_min;
    date->Second = local.tm_sec;
}
