#include "EntryTexts.h"

#include "EntryFile.h"
#include "Localization.h"
#include "RecordKey.h"
#include "RegularFile.h"
#include "StringEncoding.h"
#include "StringExtensions.h"

#include <QFileInfo>

namespace {

// A text of the file as EntryFile::entryFromFileDictionary takes it: a
// string loses its control characters; anything else leaves the empty text
// the entry starts with.
QString storedText(const QVariantMap& dictionary, const QString& key)
{
    const QVariant value = dictionary.value(key);
    if (value.typeId() != QMetaType::QString)
        return QLatin1String("");
    const QString text = StoredValue::readableText(value.toString());
    return text.isNull() ? QLatin1String("") : text;
}

} // namespace

std::optional<EntryTexts::Read> EntryTexts::read(const QString& path, quint64 hash, QString* error)
{
    const auto fail = [&](const QString& why) -> std::optional<Read> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!QFileInfo::exists(path))
        return fail(localized("Entry", "Its text could not be read again: its file \"%1\" is gone.")
                        .arg(path));
    QString reason;
    const std::optional<QByteArray> bytes = RegularFile::read(path, EntryFile::MaxSize, &reason);
    if (!bytes)
        return fail(localized("Entry", "Its text could not be read again from its file \"%1\": %2")
                        .arg(path, reason));
    if (rv::contentHash64(*bytes) != hash)
        return fail(localized("Entry", "Its text could not be read again: its file \"%1\" was "
                                       "changed by something else since it was read.")
                        .arg(path));
    const std::optional<QVariantMap> dictionary = EntryFile::readDictionary(*bytes, &reason);
    if (!dictionary)
        return fail(localized("Entry", "Its text could not be read again from its file \"%1\": %2")
                        .arg(path, reason));
    return Read{storedText(*dictionary, QStringLiteral("body")),
                storedText(*dictionary, QStringLiteral("extended"))};
}

bool EntryTexts::readsBackAsIs(const QString& text)
{
    return !text.isNull() && !rv::containsControlChars(text);
}

void EntryTexts::release(std::shared_ptr<const QString> folder)
{
    m_body = QString();
    m_extended = QString();
    m_folder = std::move(folder);
    m_error = QString();
}

bool EntryTexts::load(const QString& fileName, quint64 hash, QString* error)
{
    if (!m_folder)
        return true;
    QString reason;
    std::optional<Read> read =
        EntryTexts::read(*m_folder + QLatin1Char('/') + fileName, hash, &reason);
    if (!read) {
        // Empty, not null: whatever reads them meanwhile reads no text.
        m_body = m_extended = QLatin1String("");
        m_error = reason;
        if (error)
            *error = reason;
        return false;
    }
    m_body = std::move(read->body);
    m_extended = std::move(read->extended);
    m_folder.reset();
    m_error = QString();
    return true;
}

void EntryTexts::prepareToSet(const QString& fileName, quint64 hash)
{
    if (!m_folder || load(fileName, hash, nullptr))
        return;
    m_folder.reset();
    m_error = QString();
}

std::optional<EntryTexts::Source> EntryTexts::source(const QString& fileName, quint64 hash) const
{
    if (!m_folder || !m_error.isNull())
        return std::nullopt;
    return Source{*m_folder + QLatin1Char('/') + fileName, hash};
}

std::shared_ptr<void> EntryTexts::hold()
{
    if (!m_holds)
        m_holds = std::make_shared<int>(0);
    ++*m_holds;
    return std::shared_ptr<void>(nullptr, [count = std::weak_ptr<int>(m_holds)](void*) {
        if (const std::shared_ptr<int> held = count.lock())
            --*held;
    });
}
