// The local date and time.
#include "platform/platform.h"

#include <windows.h>

// Copies a single GetLocalTime snapshot, so the six fields agree even across midnight.
void PlatLocalDate(PlatDate* date) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    date->Year = now.wYear;
    date->Month = now.wMonth;
    date->Day = now.wDay;
    date->Hour = now.wHour;
    date->Minute = now.wMinute;
    date->Second = now.wSecond;
}
