#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <malloc.h>

namespace plumet::test {

// A line of /proc/self/status in kilobytes ("VmHWM", "VmRSS"); -1 when missing.
inline qint64 statusKilobytes(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Sets the process's peak resident size to what it holds now; with
// `trimFirst`, after giving freed memory back.
inline bool resetPeakMemory(bool trimFirst = false)
{
    if (trimFirst)
        malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

} // namespace plumet::test
