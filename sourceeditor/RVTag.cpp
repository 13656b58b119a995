#include "RVTag.h"

#include "ArchiveClassRegistry.h"
#include "AttributeEscaping.h"
#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "Localization.h"
#include "RecordArchiving.h"
#include "UniqueId.h"
#include "UserDefaults.h"

#include <array>
#include <atomic>

using StoredValue::fromOptional;
using StoredValue::fromText;
using StoredValue::toOptional;

namespace {

const std::array<RecordKey<RVTag>, 11> tagKeys{{
    {"uniqueID", StoredKind::String, InArchive,
     [](const RVTag& t) { return fromText(t.uniqueID()); },
     [](RVTag& t, const QVariant& v) { t.setUniqueIDValue(v); }},
    {"title", StoredKind::String, InArchive, [](const RVTag& t) { return fromText(t.title()); },
     [](RVTag& t, const QVariant& v) { t.setTitle(v.toString()); }},
    {"openTag", StoredKind::String, InArchive, [](const RVTag& t) { return fromText(t.openTag()); },
     [](RVTag& t, const QVariant& v) { t.setOpenTag(v.toString()); }},
    {"closeTag", StoredKind::Number, InArchive,
     [](const RVTag& t) { return fromOptional(t.storedCloseTag()); },
     [](RVTag& t, const QVariant& v) { t.setCloseTag(toOptional<bool>(v)); }},
    {"shortcut", StoredKind::String, InArchive,
     [](const RVTag& t) { return fromText(t.shortcut()); },
     [](RVTag& t, const QVariant& v) { t.setShortcut(v.toString()); }},
    {"style", StoredKind::String, InArchive, [](const RVTag& t) { return fromText(t.style()); },
     [](RVTag& t, const QVariant& v) { t.setStyle(v.toString()); }},
    {"contents", StoredKind::String, InArchive,
     [](const RVTag& t) { return fromText(t.contents()); },
     [](RVTag& t, const QVariant& v) { t.setContents(v.toString()); }},
    {"icon", StoredKind::String, InArchive, [](const RVTag& t) { return fromText(t.icon()); },
     [](RVTag& t, const QVariant& v) { t.setIcon(v.toString()); }},
    {"customOpen", StoredKind::String, InArchive,
     [](const RVTag& t) { return fromText(t.customOpen()); },
     [](RVTag& t, const QVariant& v) { t.setCustomOpen(v.toString()); }},
    {"customClose", StoredKind::String, InArchive,
     [](const RVTag& t) { return fromText(t.customClose()); },
     [](RVTag& t, const QVariant& v) { t.setCustomClose(v.toString()); }},
    {"custom", StoredKind::Number, InArchive,
     [](const RVTag& t) { return fromOptional(t.storedCustom()); },
     [](RVTag& t, const QVariant& v) { t.setCustom(toOptional<bool>(v)); }},
}};

const QString AttributesKey = QStringLiteral("attributes");

const bool registeredOnLoad = [] {
    ArchiveClassRegistry::registerClass<RVTag>(QStringLiteral("RVTag"));
    ArchiveClassRegistry::registerClass<RVAttribute>(QStringLiteral("RVAttribute"));
    return true;
}();

} // namespace

RVTag::RVTag(QObject* parent) : Genetic(parent) {}

RVTag::~RVTag() = default;

int RVTag::nextTagNumber()
{
    static std::atomic<int> made{0};
    return ++made;
}

RVTagPtr RVTag::create()
{
    auto tag = std::make_shared<RVTag>();
    tag->setUniqueID(newUniqueID());
    tag->setTitle(localized("BlogController", "Untitled %1").arg(nextTagNumber()));
    tag->m_contents = QStringLiteral("%*");
    tag->m_icon = QString(QChar(0x2756));
    return tag;
}

void RVTag::setText(QString& field, const QString& text, const char* key)
{
    field = text;
    announce(QString::fromLatin1(key));
}

void RVTag::setOpenTag(const QString& name)
{
    setText(m_openTag, name, "openTag");
}

bool RVTag::closeTag() const
{
    if (!m_closeTag)
        m_closeTag = true;
    return *m_closeTag;
}

void RVTag::setCloseTag(std::optional<bool> close)
{
    m_closeTag = close;
    announce(QStringLiteral("closeTag"));
}

void RVTag::setContents(const QString& contents)
{
    setText(m_contents, contents, "contents");
}

void RVTag::setStyle(const QString& style)
{
    setText(m_style, style, "style");
}

void RVTag::setShortcut(const QString& shortcut)
{
    setText(m_shortcut, shortcut, "shortcut");
}

void RVTag::setIcon(const QString& icon)
{
    setText(m_icon, icon, "icon");
}

bool RVTag::custom() const
{
    if (!m_custom)
        m_custom = UserDefaults::sharedInstance().integer(QStringLiteral("custom_tag_mode")) != 0;
    return *m_custom;
}

void RVTag::setCustom(std::optional<bool> custom)
{
    m_custom = custom;
    announce(QStringLiteral("custom"));
}

void RVTag::setCustomOpen(const QString& text)
{
    setText(m_customOpen, text, "customOpen");
}

void RVTag::setCustomClose(const QString& text)
{
    setText(m_customClose, text, "customClose");
}

RVAttributeList RVTag::attributes() const
{
    if (!m_attributes)
        m_attributes = RVAttributeList();
    return *m_attributes;
}

void RVTag::setAttributes(std::optional<RVAttributeList> attributes)
{
    if (m_attributes) {
        for (const RVAttributePtr& attribute : *m_attributes)
            disconnect(attribute.get(), nullptr, this, nullptr);
    }
    m_attributes = std::move(attributes);
    followAttributes();
    announce(AttributesKey);
}

// An edit of one of its attributes is a change of the tag.
void RVTag::followAttributes()
{
    if (!m_attributes)
        return;
    for (const RVAttributePtr& attribute : *m_attributes) {
        if (attribute)
            connect(attribute.get(), &ModelRecord::valueChanged, this,
                    [this] { announce(AttributesKey); });
    }
}

QString RVTag::markupString(const QString& selection, const QString& clipboard) const
{
    // Empty contents stand for the selection: a tag cleared in the window
    // wraps the words the user chose instead of swallowing them.
    const QString contents = m_contents.isEmpty() ? QStringLiteral("%*") : m_contents;
    if (custom()) {
        QString markup = m_customOpen + contents + m_customClose;
        markup.replace(QLatin1String("%@"), clipboard);
        markup.replace(QLatin1String("%*"), selection);
        return markup;
    }
    // "%@" first, then "%*": a clipboard text holding "%*" gets the selection
    // too. Inside an attribute value both are escaped, so a quote in them
    // cannot end the value; the selection is markup, whose "&amp;" stays as
    // it is rather than doubling.
    const auto escaped = [](const QString& text) {
        return rv::escapedAttribute(text, rv::Ampersands::EscapedOutsideReferences);
    };
    auto fill = [&](QString text, bool attributeValue = false) {
        text.replace(QLatin1String("%@"), attributeValue ? escaped(clipboard) : clipboard);
        text.replace(QLatin1String("%*"), attributeValue ? escaped(selection) : selection);
        return text;
    };
    QString markup = QLatin1Char('<') + fill(m_openTag);
    for (const RVAttributePtr& attribute : m_attributes.value_or(RVAttributeList())) {
        if (attribute && !attribute->tagAttribute().isEmpty() && !attribute->tagValue().isEmpty())
            markup += QStringLiteral(" %1=\"%2\"")
                          .arg(fill(attribute->tagAttribute()), fill(attribute->tagValue(), true));
    }
    if (!m_style.isNull())
        markup += QStringLiteral(" style=\"%1\"").arg(fill(m_style, true));
    if (closeTag())
        markup += QLatin1Char('>') + fill(contents) + QStringLiteral("</%1>").arg(fill(m_openTag));
    else
        markup += QStringLiteral("/>");
    return markup;
}

bool RVTag::isUsable() const
{
    if (custom())
        return !m_customOpen.isEmpty();
    // The close-tag field is set once read (YES by default); either value
    // gives an element.
    return !m_openTag.isEmpty();
}

RVTagPtr RVTag::copy() const
{
    RVTagPtr copy = create();
    for (const RecordKey<RVTag>& key : tagKeys) {
        const QVariant value = key.read(*this);
        if (value.isValid())
            key.write(*copy, value);
    }
    if (m_attributes)
        copy->setAttributes(*m_attributes);
    return copy;
}

std::span<const RecordKey<RVTag>> RVTag::storedKeys()
{
    return tagKeys;
}

QStringList RVTag::archiveClassChain() const
{
    return {QStringLiteral("RVTag"), QStringLiteral("Genetic"), QStringLiteral("NSObject")};
}

void RVTag::encodeWithCoder(KeyedArchiver& coder) const
{
    RecordArchiving::encode<RVTag>(*this, storedKeys(), coder);
    if (m_attributes)
        coder.encodeRecords(AttributesKey, *m_attributes);
}

void RVTag::initWithCoder(KeyedUnarchiver& coder)
{
    RecordArchiving::decode<RVTag>(*this, storedKeys(), coder);
    if (coder.containsKey(AttributesKey))
        setAttributes(coder.decodeRecords<RVAttribute>(AttributesKey));
    if (uniqueID().isEmpty())
        setUniqueID(newUniqueID());
}
