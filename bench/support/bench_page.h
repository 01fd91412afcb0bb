#pragma once
// What the timed tools that measure a page under the local service share: the offscreen set-up
// they run in unless the environment says otherwise, and the process's resident memory.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace benchsupport {

// Offscreen under the software renderer, against the devservice built beside the tool, unless the
// environment names others. Call before the application object is made.
inline void useOffscreenPage(const char *devservice)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QUORVEL_DEVSERVICE"))
        qputenv("QUORVEL_DEVSERVICE", devservice);
}

// The resident memory of this process in MB, -1 where /proc does not tell.
inline double residentMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

} // namespace benchsupport
