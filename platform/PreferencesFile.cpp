#include "PreferencesFile.h"

#include "AtomicFile.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

QByteArray streamed(const QVariant& value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << value;
    return bytes;
}

// Whether `read`, from the file, is what was meant by `meant`. Numbers and
// booleans come back as text; everything else comes back with its own type.
bool isList(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

bool sameValue(const QVariant& meant, const QVariant& read)
{
    // A list is written an element at a time, each as a value of its own; one
    // of a single element reads back as that element, an empty one as nothing.
    if (isList(meant)) {
        const QVariantList elements = meant.toList();
        if (!isList(read)) {
            if (elements.isEmpty())
                return !read.isValid() || read.toString().isEmpty();
            return elements.size() == 1 && sameValue(elements.first(), read);
        }
        const QVariantList readElements = read.toList();
        if (readElements.size() != elements.size())
            return false;
        for (qsizetype i = 0; i < elements.size(); ++i) {
            if (!sameValue(elements[i], readElements[i]))
                return false;
        }
        return true;
    }
    if (meant.metaType() == read.metaType()) {
        // A text that is no valid UTF-16 cannot be kept by a UTF-8 file: that
        // is no fault of the disk.
        // An empty text comes back empty, not null.
        if (meant.typeId() == QMetaType::QString)
            return !meant.toString().isValidUtf16() || meant.toString() == read.toString();
        return streamed(meant) == streamed(read);
    }
    if (read.typeId() != QMetaType::QString)
        return false;
    const QString text = read.toString();
    switch (meant.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        bool ok = false;
        const double number = text.toDouble(&ok);
        const double wanted = meant.toDouble();
        if (std::isnan(wanted))
            return ok && std::isnan(number);
        return ok && (meant.typeId() == QMetaType::Float ? float(number) == meant.toFloat()
                                                         : number == wanted);
    }
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return text == meant.toString();
    default:
        // Types QSettings writes as text of its own; the key being there
        // and the file ending whole is what can be asked of the disk.
        return true;
    }
}

// What the file at `path` holds, read by a QSettings of its own. QSettings
// keeps what it wrote per file name, and answers from that memory while the
// file's size and time are the ones it saw: the file is to be under a name it
// has not written.
bool readsAsMeant(const QString& path, const QVariantMap& meant)
{
    const QSettings read(path, QSettings::IniFormat);
    if (read.status() != QSettings::NoError || read.allKeys().size() != meant.size())
        return false;
    for (auto it = meant.cbegin(); it != meant.cend(); ++it) {
        if (!read.contains(it.key()) || !sameValue(it.value(), read.value(it.key())))
            return false;
    }
    return true;
}

QString savedSentence(const QString& path, const QString& reason)
{
    return QStringLiteral("The file \"%1\" could not be saved: %2.").arg(path, reason);
}

// QSettings does not say why a write failed. The cause is had from the disk
// itself: a write a little larger than the file would have been is tried
// beside it, and what stops it is the cause.
QString causeOfFailure(const QString& path, qint64 size)
{
    QTemporaryFile probe(path + QStringLiteral(".probe-XXXXXX"));
    if (!probe.open())
        return savedSentence(path, probe.errorString());
    probe.close();
    QString error;
    if (!AtomicFile::write(probe.fileName(), QByteArray(size + (64 << 10), '\n'), &error))
        return error.replace(probe.fileName(), path);
    return savedSentence(path, QStringLiteral("the file came out incomplete"));
}

} // namespace

QVariantMap PreferencesFile::read(const QString& path)
{
    QVariantMap values;
    const QSettings settings(path, QSettings::IniFormat);
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

bool PreferencesFile::write(const QString& path, const QVariantMap& values, QString* error)
{
    const auto failed = [&](const QString& sentence) {
        if (error)
            *error = sentence;
        return false;
    };
    // QSettings writes its form to a file of its own beside the real one, in
    // the same private folder; it goes when this does, whatever happens.
    QTemporaryFile scratch(path + QStringLiteral(".saving-XXXXXX"));
    if (!scratch.open())
        return failed(savedSentence(path, scratch.errorString()));
    scratch.close();
    const QString scratchPath = scratch.fileName();
    // What was meant, as QSettings names and keeps it, is taken before the
    // write: while it lives, a second QSettings on the file would share its
    // memory of the file.
    QVariantMap meant;
    {
        QSettings writer(scratchPath, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            writer.setValue(it.key(), it.value());
        for (const QString& key : writer.allKeys())
            meant.insert(key, writer.value(key));
        writer.sync();
        if (writer.status() != QSettings::NoError)
            return failed(causeOfFailure(path, QFileInfo(scratchPath).size()));
    }
    // A file cut short lacks keys, or ends inside its last line. It is read
    // under a second name, so that what QSettings remembers of the first does
    // not stand in for the file; a rename needs no room on the disk.
    QTemporaryFile check(path + QStringLiteral(".checking-XXXXXX"));
    if (!check.open())
        return failed(savedSentence(path, check.errorString()));
    check.close();
    if (::rename(QFile::encodeName(scratchPath).constData(),
                 QFile::encodeName(check.fileName()).constData()) != 0)
        return failed(savedSentence(path, QString::fromLocal8Bit(std::strerror(errno))));
    QFile written(check.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return failed(savedSentence(path, written.errorString()));
    const QByteArray bytes = written.readAll();
    const bool read = written.error() == QFileDevice::NoError;
    written.close();
    if (!read)
        return failed(savedSentence(path, written.errorString()));
    if ((!bytes.isEmpty() && !bytes.endsWith('\n')) || !readsAsMeant(check.fileName(), meant))
        return failed(causeOfFailure(path, bytes.size()));
    QString saveError;
    if (!AtomicFile::write(path, bytes, &saveError))
        return failed(saveError);
    return true;
}
