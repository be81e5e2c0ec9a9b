#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

namespace qmad::app {

// The operating system as the Windows version service reports it.
struct WindowsVersion {
    int platformId = 0;  // 1: Windows 95 family, 2: NT family, other: unknown
    int major = 0;
    int minor = 0;
    uint32_t buildNumber = 0;
    QString servicePack;  // empty when none
};

// What the about box shows about the system, and whether the box is made tall enough to
// show the working folder and the system-information button.
struct OsDescription {
    QString text;
    bool tall = false;
};

// "Windows 98 4.10 (Build 2222)", "Windows NT 5.1 (Build 2600: Service Pack 2)", "Windows 4.0".
OsDescription describeWindowsVersion(const WindowsVersion& version);
// A Unix kernel by name and release: "Linux 6.1" from "Linux" and "6.1.0-13-amd64".
OsDescription describeKernel(const QString& sysname, const QString& release);
// The running system.
OsDescription describeRunningSystem();

// Whole kilobytes, rounded to the nearest, grouped by the locale, then " KB". Byte counts
// are 64-bit: today's memory sizes overflow 32 bits.
QString formatKilobytes(uint64_t bytes, const QLocale& locale = QLocale());

struct MemoryStatus {
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;
};
MemoryStatus readMemoryStatus();

// The first system-information program found on the search path, empty when none.
QString findSystemInformationTool();

}  // namespace qmad::app
