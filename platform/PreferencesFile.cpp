#include "PreferencesFile.h"

#include "AtomicFile.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>
#include <cmath>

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
bool sameValue(const QVariant& meant, const QVariant& read)
{
    if (meant.metaType() == read.metaType()) {
        // A text that is no valid UTF-16 cannot be kept by a UTF-8 file: that
        // is no fault of the disk.
        if (meant.typeId() == QMetaType::QString && !meant.toString().isValidUtf16())
            return true;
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

// What the file at `path` holds, read by a QSettings of its own. One with no
// changes of its own always reads the file again, whatever it kept before.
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
    // A file cut short lacks keys, or ends inside its last line.
    QFile written(scratchPath);
    if (!written.open(QIODevice::ReadOnly))
        return failed(savedSentence(path, written.errorString()));
    const QByteArray bytes = written.readAll();
    const bool whole = bytes.size() == written.size() && written.error() == QFileDevice::NoError;
    written.close();
    if (!whole || (!bytes.isEmpty() && !bytes.endsWith('\n')) || !readsAsMeant(scratchPath, meant))
        return failed(causeOfFailure(path, bytes.size()));
    QString saveError;
    if (!AtomicFile::write(path, bytes, &saveError))
        return failed(saveError);
    return true;
}
