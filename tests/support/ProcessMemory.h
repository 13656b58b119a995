#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>
#ifdef PLUMET_HEAP_RETURNS_PAGES
#include <jemalloc/jemalloc.h>
#endif

namespace plumet::test {

// A line of /proc/<pid>/status (by default this process's) in kilobytes
// ("VmHWM", "VmRSS"); -1 when missing.
inline qint64 statusKilobytes(const QByteArray& key, qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid)
                         : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The resident size of this process and of every process it started, and
// they started (a web engine's helper processes), summed, in kilobytes.
inline qint64 treeResidentKilobytes()
{
    QMultiMap<qint64, qint64> children; // parent -> child
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& name : pids) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1)
            children.insert(after.at(1).toLongLong(), pid);
    }
    qint64 total = 0;
    QList<qint64> queue{qint64(::getpid())};
    while (!queue.isEmpty()) {
        const qint64 pid = queue.takeFirst();
        total += std::max<qint64>(0, statusKilobytes("VmRSS", pid));
        queue += children.values(pid);
    }
    return total;
}

// Sets the process's peak resident size to what it holds now; with
// `trimFirst`, after giving freed memory back.
inline bool resetPeakMemory(bool trimFirst = false)
{
    if (trimFirst) {
#ifdef PLUMET_HEAP_RETURNS_PAGES
        // Every arena's freed pages, now rather than as they age.
        char purge[32];
        std::snprintf(purge, sizeof purge, "arena.%u.purge", unsigned(MALLCTL_ARENAS_ALL));
        mallctl(purge, nullptr, nullptr, nullptr, 0);
#else
        malloc_trim(0);
#endif
    }
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

} // namespace plumet::test
