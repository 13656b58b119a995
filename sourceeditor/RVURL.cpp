#include "RVURL.h"

#include "ArchiveClassRegistry.h"
#include "AttributeEscaping.h"
#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "RecordArchiving.h"
#include "StringExtensions.h"
#include "UserDefaults.h"

#include <QDateTime>
#include <array>

using StoredValue::fromOptional;
using StoredValue::fromText;
using StoredValue::toOptional;

namespace {

const QString TargetKey = QStringLiteral("url_tool_target");
const QString AttributesDefaultsKey = QStringLiteral("last_url_atts");
const QString AttributesKey = QStringLiteral("attributes");

// Whether a user's attribute name can stand in an element as one name: no
// space, quote, '=', '<', '>' or '/' that would end it or the element.
bool isAttributeName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        if (c.isSpace() || c.category() == QChar::Other_Control ||
            QStringView(u"\"'=<>/`").contains(c))
            return false;
    }
    return true;
}

// The remembered choices waiting for the end of a DeferredDefaults.
int s_deferring = 0;
std::optional<QVariant> s_pendingTarget;
std::optional<QVariant> s_pendingAttributes;

void remember(const QString& key, const QVariant& value, std::optional<QVariant>& pending)
{
    if (s_deferring > 0)
        pending = value;
    else
        UserDefaults::sharedInstance().setValue(key, value);
}

QString newLinkID()
{
    const double seconds = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    return rv::MD5(QString::asprintf("%f", seconds));
}

const std::array<RecordKey<RVURL>, 4> urlKeys{{
    {"uniqueID", StoredKind::String, InArchive,
     [](const RVURL& u) { return fromText(u.uniqueID()); },
     [](RVURL& u, const QVariant& v) { u.setUniqueIDValue(v); }},
    {"title", StoredKind::String, InArchive, [](const RVURL& u) { return fromText(u.title()); },
     [](RVURL& u, const QVariant& v) { u.setTitle(v.toString()); }},
    {"href", StoredKind::String, InArchive, [](const RVURL& u) { return fromText(u.href()); },
     [](RVURL& u, const QVariant& v) { u.setHref(v.toString()); }},
    {"target", StoredKind::Number, InArchive,
     [](const RVURL& u) { return fromOptional(u.storedTarget()); },
     [](RVURL& u, const QVariant& v) { u.setTarget(toOptional<int>(v)); }},
}};

const bool registeredOnLoad = [] {
    ArchiveClassRegistry::registerClass<RVURL>(QStringLiteral("RVURL"));
    ArchiveClassRegistry::registerClass<RVAttribute>(QStringLiteral("RVAttribute"));
    return true;
}();

} // namespace

RVURL::RVURL(QObject* parent) : Genetic(parent)
{
    Q_UNUSED(registeredOnLoad);
}

RVURL::~RVURL() = default;

RVURLPtr RVURL::create(const QString& href)
{
    auto link = std::make_shared<RVURL>();
    link->setUniqueID(newLinkID());
    if (!href.isNull())
        link->setHref(href);
    return link;
}

const QStringList& RVURL::targetNames()
{
    static const QStringList names{QStringLiteral("_blank"), QStringLiteral("_top"),
                                   QStringLiteral("_self"), QStringLiteral("_parent")};
    return names;
}

void RVURL::setTitle(const QString& title)
{
    // The title attribute as the user wrote it; no "Untitled" stands in.
    storeTitle(title, title);
}

void RVURL::setHref(const QString& href)
{
    m_href = href;
    announce(QStringLiteral("href"));
}

RVAttributeList RVURL::attributes() const
{
    if (!m_attributes) {
        RVAttributeList last;
        const QByteArray stored = UserDefaults::sharedInstance().data(AttributesDefaultsKey);
        if (!stored.isEmpty()) {
            if (auto read =
                    KeyedUnarchiver::recordsIn<RVAttribute>(KeyedUnarchiver::unarchive(stored)))
                last = *read;
        }
        m_attributes = last;
        const_cast<RVURL*>(this)->followAttributes();
    }
    return *m_attributes;
}

void RVURL::setAttributes(std::optional<RVAttributeList> attributes)
{
    if (m_attributes) {
        for (const RVAttributePtr& attribute : *m_attributes) {
            if (attribute)
                disconnect(attribute.get(), nullptr, this, nullptr);
        }
    }
    if (attributes) {
        QVariantList archived;
        for (const RVAttributePtr& attribute : *attributes) {
            if (attribute)
                archived.append(
                    QVariant::fromValue(std::static_pointer_cast<Archivable>(attribute)));
        }
        const QByteArray data = KeyedArchiver::archivedData(archived);
        if (!data.isEmpty())
            remember(AttributesDefaultsKey, data, s_pendingAttributes);
    }
    m_attributes = std::move(attributes);
    followAttributes();
    announce(AttributesKey);
}

// An edit of one of its attributes is a change of the link.
void RVURL::followAttributes()
{
    if (!m_attributes)
        return;
    for (const RVAttributePtr& attribute : *m_attributes) {
        if (!attribute)
            continue;
        disconnect(attribute.get(), nullptr, this, nullptr); // once each
        connect(attribute.get(), &ModelRecord::valueChanged, this,
                [this] { announce(AttributesKey); });
    }
}

int RVURL::target() const
{
    if (m_target)
        return *m_target;
    return int(UserDefaults::sharedInstance().integer(TargetKey));
}

void RVURL::setTarget(std::optional<int> target)
{
    m_target = target;
    if (target)
        remember(TargetKey, *target, s_pendingTarget);
    announce(QStringLiteral("target"));
}

void RVURL::targetFromString(const QString& name)
{
    const qsizetype at = targetNames().indexOf(name);
    setTarget(at >= 0 ? std::optional<int>(int(at) + 1) : std::nullopt);
}

RVAttributePtr RVURL::attributeForKey(const QString& name) const
{
    for (const RVAttributePtr& attribute : attributes()) {
        if (attribute && attribute->tagAttribute() == name)
            return attribute;
    }
    return nullptr;
}

void RVURL::addAttribute(const QString& name, const QString& value)
{
    if (const RVAttributePtr existing = attributeForKey(name)) {
        existing->setTagValue(value);
        return;
    }
    RVAttributeList list = attributes();
    list.append(RVAttribute::create(name, value));
    setAttributes(list);
}

QList<QPair<QString, QString>> RVURL::dictionaryFromAttributes() const
{
    QList<QPair<QString, QString>> entries;
    auto put = [&entries](const QString& name, const QString& value) {
        for (auto& entry : entries) {
            if (entry.first == name) {
                entry.second = value;
                return;
            }
        }
        entries.append({name, value});
    };
    if (!title().isNull())
        put(QStringLiteral("title"), title());
    const int index = target();
    if (index >= Blank && index <= Parent)
        put(QStringLiteral("target"), targetNames().at(index - 1));
    for (const RVAttributePtr& attribute : attributes()) {
        if (attribute && !attribute->tagAttribute().isEmpty() && !attribute->tagValue().isNull())
            put(attribute->tagAttribute(), attribute->tagValue());
    }
    return entries;
}

QString RVURL::markupStart() const
{
    QString markup = QStringLiteral("<a");
    // Ampersands stay: addresses come from the clipboard already encoded
    // ("?a=1&amp;b=2").
    if (!m_href.isNull())
        markup +=
            QStringLiteral(" href=\"%1\"").arg(rv::escapedAttribute(m_href, rv::Ampersands::Kept));
    for (const auto& [name, value] : dictionaryFromAttributes()) {
        if (isAttributeName(name))
            markup += QStringLiteral(" %1=\"%2\"")
                          .arg(name, rv::escapedAttribute(value, rv::Ampersands::Kept));
    }
    return markup + QLatin1Char('>');
}

QString RVURL::markupString(const QString& text) const
{
    return markupStart() + text + markupEnd();
}

RVURLPtr RVURL::copy() const
{
    auto copied = std::make_shared<RVURL>();
    copied->setUniqueID(uniqueID().isEmpty() ? newLinkID() : uniqueID());
    if (!title().isNull())
        copied->setTitle(title());
    if (!m_href.isNull())
        copied->setHref(m_href);
    RVAttributeList attributeCopies;
    for (const RVAttributePtr& attribute : attributes()) {
        if (attribute)
            attributeCopies.append(attribute->copy());
    }
    copied->setAttributes(attributeCopies);
    copied->setTarget(target());
    return copied;
}

RVURL::DeferredDefaults::DeferredDefaults()
{
    ++s_deferring;
}

RVURL::DeferredDefaults::~DeferredDefaults()
{
    if (--s_deferring > 0)
        return;
    UserDefaults& defaults = UserDefaults::sharedInstance();
    if (s_pendingTarget)
        defaults.setValue(TargetKey, *std::exchange(s_pendingTarget, std::nullopt));
    if (s_pendingAttributes)
        defaults.setValue(AttributesDefaultsKey, *std::exchange(s_pendingAttributes, std::nullopt));
}

std::span<const RecordKey<RVURL>> RVURL::storedKeys()
{
    return urlKeys;
}

QStringList RVURL::archiveClassChain() const
{
    return {QStringLiteral("RVURL"), QStringLiteral("Genetic"), QStringLiteral("NSObject")};
}

void RVURL::encodeWithCoder(KeyedArchiver& coder) const
{
    // In the original order: uniqueID, title, href, attributes, target.
    const auto keys = storedKeys();
    RecordArchiving::encode<RVURL>(*this, keys.first(3), coder);
    if (m_attributes)
        coder.encodeRecords(AttributesKey, *m_attributes);
    RecordArchiving::encode<RVURL>(*this, keys.subspan(3), coder);
}

void RVURL::initWithCoder(KeyedUnarchiver& coder)
{
    RecordArchiving::decode<RVURL>(*this, storedKeys(), coder);
    if (coder.containsKey(AttributesKey))
        setAttributes(coder.decodeRecords<RVAttribute>(AttributesKey));
}
