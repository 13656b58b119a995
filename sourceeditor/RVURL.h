#pragma once

#include "Archivable.h"
#include "Genetic.h"
#include "RVAttribute.h"
#include "RecordKey.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <span>

class RVURL;
using RVURLPtr = std::shared_ptr<RVURL>;
using RVAttributeList = QList<RVAttributePtr>;

// One link of the link tool: an address, the title attribute (the inherited
// title, kept as it is: an empty title is no title), a target frame and extra
// attributes. It writes itself as an "a" element.
//
// The target and the attributes remember the user's last choice: read while
// unset they give the user defaults "url_tool_target" and "last_url_atts",
// and setting them stores them there. Archived as "RVURL" with the keys
// "uniqueID", "title", "href", "attributes" and "target", each only when set;
// reading a link goes through the setters, so it rewrites both defaults too.
class RVURL : public Genetic, public Archivable {
    Q_OBJECT
public:
    // Target indexes: 0 none, then the names of targetNames() from 1.
    enum Target { NoTarget = 0, Blank, Top, Self, Parent };

    // A bare link, as the unarchiver makes it.
    explicit RVURL(QObject* parent = nullptr);
    ~RVURL() override;

    // A new link with an identifier (the MD5 of the time) and that address.
    static RVURLPtr create(const QString& href = {});
    // "_blank", "_top", "_self", "_parent": target n names entry n - 1.
    static const QStringList& targetNames();

    void setTitle(const QString& title) override;

    QString href() const { return m_href; }
    // A null address clears it.
    void setHref(const QString& href);

    // The extra attributes; while unset, a copy of "last_url_atts" (or none),
    // kept from then on.
    RVAttributeList attributes() const;
    // Keeps a new list of the same attributes and stores them under
    // "last_url_atts"; nullopt clears the field only.
    void setAttributes(std::optional<RVAttributeList> attributes);
    // The target index; while unset, "url_tool_target" (0 when missing).
    int target() const;
    // A set target is stored under "url_tool_target" too.
    void setTarget(std::optional<int> target);
    std::optional<int> storedTarget() const { return m_target; }
    std::optional<RVAttributeList> storedAttributes() const { return m_attributes; }

    // The target whose name is exactly `name`; any other name unsets it, so
    // the last stored target shows again.
    void targetFromString(const QString& name);
    // Replaces the value of the attribute of that exact name, or appends one.
    void addAttribute(const QString& name, const QString& value);
    RVAttributePtr attributeForKey(const QString& name) const;
    // "title", then "target" (for targets 1 to 4), then every attribute with
    // both a name and a value, in that order; a later entry of a name already
    // there replaces its value in place.
    QList<QPair<QString, QString>> dictionaryFromAttributes() const;

    // The element's two halves: "<a href=… title=… target=… extras…>" and
    // "</a>". Values escape '"' and '<' but not '&': an address from the
    // clipboard arrives with its "&amp;" already written. A name that could
    // not stand as an attribute name is left out.
    QString markupStart() const;
    static QString markupEnd() { return QStringLiteral("</a>"); }
    // markupStart(), then `text` as it stands (markup), then markupEnd().
    QString markupString(const QString& text = {}) const;

    // A copy of every field read through its getter, set through its setter;
    // the attributes are copies too.
    RVURLPtr copy() const;

    // While one lives (reading a whole history), the remembered choices are
    // written once at its end, as the last link set them, rather than once
    // per link. Main thread only.
    class DeferredDefaults {
    public:
        DeferredDefaults();
        ~DeferredDefaults();
        DeferredDefaults(const DeferredDefaults&) = delete;
        DeferredDefaults& operator=(const DeferredDefaults&) = delete;
    };

    static std::span<const RecordKey<RVURL>> storedKeys();

    QString archiveClassName() const override { return QStringLiteral("RVURL"); }
    QStringList archiveClassChain() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    void followAttributes();

    QString m_href;
    mutable std::optional<RVAttributeList> m_attributes;
    std::optional<int> m_target;
};
