/*
 * Turns the operating system and the memory into the texts the about box shows, and finds a
 * system-information program to start. describeRunningSystem asks uname, or Qt's kernel
 * information when that is absent or fails, and shapes the answer through describeKernel.
 * readMemoryStatus takes totals from sysinfo and prefers the available figure from /proc/meminfo.
 * formatKilobytes renders either byte count.
 */
#include "SystemInfo.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <sys/utsname.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/sysinfo.h>
#endif

namespace qmad::app {

// Platform 1 uses the low 16 bits of the build and splits 95 from 98 at build 1998, so build 2222
// reads as Windows 98. Platform 2 keeps the whole build and asks for the tall box. Any other id
// gives only major.minor, with no build and the short box.
OsDescription describeWindowsVersion(const WindowsVersion& v) {
    QString name;
    int build = 0;
    OsDescription d;
    switch (v.platformId) {
        case 1:
            build = int(v.buildNumber & 0xFFFF);
            name = build < 1998 ? QStringLiteral("Windows 95") : QStringLiteral("Windows 98");
            break;
        case 2:
            build = int(v.buildNumber);
            name = QStringLiteral("Windows NT");
            d.tall = true;
            break;
        default:
            d.text = QStringLiteral("Windows %1.%2").arg(v.major).arg(v.minor);
            return d;
    }
    if (v.servicePack.isEmpty())
        d.text =
            QStringLiteral("%1 %2.%3 (Build %4)").arg(name).arg(v.major).arg(v.minor).arg(build);
    else
        d.text = QStringLiteral("%1 %2.%3 (Build %4: %5)")
                     .arg(name)
                     .arg(v.major)
                     .arg(v.minor)
                     .arg(build)
                     .arg(v.servicePack);
    return d;
}

OsDescription describeKernel(const QString& sysname, const QString& release) {
    OsDescription d;
    d.tall = true;  // the working folder and the button are always worth showing
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)")).match(release);
    // Example: "6.1.0-13-amd64" gives "6.1". A release without a leading number.number is used
    // trimmed, and an empty one leaves only sysname.
    const QString version = m.hasMatch() ? m.captured(1) + u'.' + m.captured(2) : release.trimmed();
    d.text = version.isEmpty() ? sysname : sysname + u' ' + version;
    return d;
}

OsDescription describeRunningSystem() {
#ifdef Q_OS_UNIX
    struct utsname u {};
    if (uname(&u) == 0)
        return describeKernel(QString::fromLocal8Bit(u.sysname), QString::fromLocal8Bit(u.release));
#endif
    return describeKernel(QSysInfo::kernelType(), QSysInfo::kernelVersion());
}

QString formatKilobytes(uint64_t bytes, const QLocale& locale) {
    // Adds half a kilobyte before dividing, so halves round up: 1535 bytes gives 1 KB and 1536
    // gives 2 KB. 8589934592 bytes gives 8388608, shown as 8,388,608 KB in an English locale.
    const uint64_t kilobytes = (bytes + 512) / 1024;
    QLocale grouped = locale;  // the C locale leaves out its separator unless told
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(qulonglong(kilobytes)) + QStringLiteral(" KB");
}

namespace {

// "MemAvailable" counts the caches the kernel gives back on demand, which is what programs
// can really get; free memory alone reads far too low on a running system.
bool readMemAvailable(uint64_t& bytes) {
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Reads at most 64 KiB of the file, which is then scanned line by line.
    const QByteArray all = meminfo.read(64 * 1024);
    for (const QByteArray& line : all.split('\n')) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        bool ok = false;
        // mid(13) skips the 13 characters of "MemAvailable:"; the first word is the figure in
        // kilobytes, multiplied by 1024 into bytes. Only the first matching line is used, and a
        // figure that does not parse gives false.
        const uint64_t kb = line.mid(13).trimmed().split(' ').value(0).toULongLong(&ok);
        if (ok)
            bytes = kb * 1024;
        return ok;
    }
    return false;
}

}  // namespace

MemoryStatus readMemoryStatus() {
    MemoryStatus status;
#ifdef Q_OS_LINUX
    struct sysinfo info {};
    if (sysinfo(&info) == 0) {
        // sysinfo counts in units of mem_unit bytes; widening to 64 bits before multiplying keeps
        // large memory sizes from overflowing. When the call fails both values stay zero.
        status.totalPhysical = uint64_t(info.totalram) * info.mem_unit;
        status.availablePhysical = uint64_t(info.freeram) * info.mem_unit;
    }
    uint64_t available = 0;
    // The available figure from /proc/meminfo replaces freeram whenever it can be read.
    if (readMemAvailable(available))
        status.availablePhysical = available;
#endif
    return status;
}

QString findSystemInformationTool() {
    // The programs are tried in list order, and the first one on the search path wins.
    for (const char* tool : {"hardinfo", "kinfocenter", "gnome-system-monitor",
                             "plasma-systemmonitor", "mate-system-monitor", "xfce4-taskmanager"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

}  // namespace qmad::app
