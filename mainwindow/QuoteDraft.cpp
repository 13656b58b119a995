#include "QuoteDraft.h"

#include "AttributeEscaping.h"
#include "Entry.h"
#include "Localization.h"
#include "Ping.h"
#include "StringExtensions.h"
#include "Template.h"

#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <array>

namespace QuoteDraft {

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Percent escapes decoded as UTF-8, "+" left alone. A "%" without two hex
// digits after it is no escape and stays as sent, and so does a run of
// escapes whose bytes are no UTF-8 text (Qt's own decoder turns both into
// other characters).
QString decoded(QStringView value)
{
    QString out;
    out.reserve(value.size());
    qsizetype i = 0;
    while (i < value.size()) {
        if (value[i] != u'%') {
            out += value[i++];
            continue;
        }
        const qsizetype start = i;
        QByteArray bytes;
        while (i + 2 < value.size() && value[i] == u'%') {
            const int high = hexValue(value[i + 1]);
            const int low = hexValue(value[i + 2]);
            if (high < 0 || low < 0)
                break;
            bytes += char(high * 16 + low);
            i += 3;
        }
        if (bytes.isEmpty()) {
            out += value[i++];
            continue;
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        out += utf8.hasError() ? value.mid(start, i - start).toString() : text;
    }
    return out;
}

// Plain text for the post: safe between tags and in a template's attributes,
// in either quotes.
QString escaped(const QString& text)
{
    return rv::escapedAttribute(text, rv::Ampersands::Escaped, rv::AttributeForm::Text);
}

} // namespace

UrlQuery parseUrl(const QString& text)
{
    QStringView query(text);
    const qsizetype question = query.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        query = query.mid(question + 1);
    } else {
        const qsizetype colon = query.indexOf(QLatin1Char(':'));
        query = colon >= 0 ? query.mid(colon + 1) : query;
    }
    std::optional<QString> title, url, selection, trackback;
    for (QStringView pair : query.split(QLatin1Char('&'))) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QStringView key = pair.left(equals);
        const QStringView value = pair.mid(equals + 1);
        std::optional<QString>* slot = nullptr;
        if (key == u"t")
            slot = &title;
        else if (key == u"u")
            slot = &url;
        else if (key == u"s")
            slot = &selection;
        else if (key == u"p")
            slot = &trackback;
        if (slot && !*slot)
            *slot = withoutControls(decoded(value));
    }
    UrlQuery result;
    result.title = title.value_or(QString());
    result.url = webAddress(url.value_or(QString()));
    result.selection = selection.value_or(QString());
    result.trackback = webAddress(trackback.value_or(QString()));
    return result;
}

QString withoutControls(const QString& text)
{
    const auto isDropped = [](QChar c) {
        return (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') ||
               rv::isBidiControl(c);
    };
    if (std::none_of(text.cbegin(), text.cend(), isDropped))
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!isDropped(c))
            out += c;
    }
    return out;
}

QString webAddress(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return {};
    return trimmed;
}

QString quoteHtml(const QString& selection)
{
    QString text = selection;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text = escaped(text.trimmed());
    // Blank lines first, left to right; only the newlines left inside a
    // paragraph become line breaks, not those the paragraph marks bring.
    QStringList paragraphs = text.split(QLatin1String("\n\n"));
    for (QString& paragraph : paragraphs)
        paragraph.replace(QLatin1String("\n"), QLatin1String("<br />\n"));
    return QLatin1String("<p>") + paragraphs.join(QLatin1String("\n</p><p>\n")) +
           QLatin1String("</p>");
}

QString fillPlaceholders(const QString& text, const Fields& values)
{
    const std::array<std::pair<QLatin1String, const QString*>, 5> placeholders{{
        {QLatin1String("$title$"), &values.title},
        {QLatin1String("$url$"), &values.url},
        {QLatin1String("$quote$"), &values.quote},
        {QLatin1String("$source-name$"), &values.sourceName},
        {QLatin1String("$source-url$"), &values.sourceUrl},
    }};
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        bool replaced = false;
        if (text.at(i) == QLatin1Char('$')) {
            for (const auto& [name, value] : placeholders) {
                if (QStringView(text).mid(i).startsWith(name)) {
                    out += *value;
                    i += name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text.at(i++);
    }
    return out;
}

Filled fill(const Template* quoteTemplate, const Fields& plain, const QString& quoteHtml)
{
    const QString titleText = quoteTemplate ? quoteTemplate->title() : QString();
    const QString bodyText = quoteTemplate ? quoteTemplate->body() : QString();
    Fields html{escaped(plain.title), escaped(plain.url), quoteHtml, escaped(plain.sourceName),
                escaped(plain.sourceUrl)};
    Filled filled;
    filled.title = fillPlaceholders(titleText, plain).simplified();
    filled.body = QLatin1String("<p>&nbsp;</p>\n") + fillPlaceholders(bodyText, html) +
                  QLatin1String("\n<p>&nbsp;</p>");
    return filled;
}

namespace {

EntryPtr makeEntry(const Filled& filled)
{
    EntryPtr entry = Entry::create();
    entry->setTitle(filled.title);
    entry->setBody(filled.body);
    return entry;
}

void addTrackback(Entry& entry, const QString& address)
{
    if (address.isEmpty())
        return;
    PingList pings = entry.pingUris();
    for (PingPtr& ping : pings) {
        if (!ping || ping->address().isEmpty()) {
            ping = Ping::pingWithTitle(QString(), address);
            entry.setPingUris(pings);
            return;
        }
    }
}

} // namespace

EntryPtr entryFromUrl(const QString& url, const Template* quoteTemplate, bool keepTrackback)
{
    const UrlQuery query = parseUrl(url);
    Fields plain;
    plain.title = query.title.isEmpty() ? localized("Draft", "Untitled") : query.title;
    plain.url = query.url;
    plain.quote = query.selection;
    EntryPtr entry = makeEntry(fill(quoteTemplate, plain, quoteHtml(query.selection)));
    if (keepTrackback)
        addTrackback(*entry, query.trackback);
    return entry;
}

EntryPtr entryFromItem(const QVariantMap& item, const Template* quoteTemplate)
{
    const auto text = [&item](const char* key) {
        return withoutControls(item.value(QString::fromLatin1(key)).toString());
    };
    const QString title = text("title");
    const QString description = text("description");
    const QString summary = text("summary");
    const QString page = webAddress(text("url"));
    const QString sourceName = text("sourceName");
    QString link = webAddress(text("permalink"));
    if (link.isEmpty())
        link = webAddress(text("link"));
    if (link.isEmpty())
        link = page;
    if (title.isEmpty() && description.isEmpty() && summary.isEmpty() && link.isEmpty())
        return nullptr;
    Fields plain;
    plain.title = title.isEmpty() ? sourceName : title;
    plain.url = link;
    plain.quote = description.isEmpty() ? summary : description;
    plain.sourceName = sourceName;
    plain.sourceUrl = page;
    return makeEntry(fill(quoteTemplate, plain, escaped(plain.quote)));
}

} // namespace QuoteDraft
