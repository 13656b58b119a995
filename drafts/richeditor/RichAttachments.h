#pragma once

#include "ModelTypes.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariantMap>
#include <optional>

class Attachment;
class TKWebView;

// The attachments of a rich editor's page: their elements put in at an
// insertion point (a drop's place, or the caret), kept up to date while their
// settings change, resized by their handles, and a plain picture of the post
// made an attachment when it is double-clicked, for its sheet. Every element
// is built here (RichAttachmentMarkup) and put in by the page script, whose
// insertions are steps of the editor's history.
class RichAttachments : public QObject {
    Q_OBJECT
public:
    explicit RichAttachments(TKWebView& view);
    ~RichAttachments() override;

    // A new insertion point: at `point` of the view (where a drop landed), or
    // at the caret. Insertions there come in the order they are asked for.
    int beginInsert(std::optional<QPointF> point = std::nullopt);
    void endInsert(int insertion);
    // The attachment's element at the insertion point; its changes followed.
    // With `preview`, the picture shows at once (see RichAttachmentMarkup).
    void insert(const AttachmentPtr& attachment, int insertion, const QByteArray& preview = {});
    // Markup that needs no attachment (a link to a stored post) there.
    void insertMarkup(const QString& markup, int insertion);

    // Follows the changes of the draft's attachments that `source` names.
    void followAttachmentsOf(const QString& source);
    void follow(const AttachmentPtr& attachment);
    void stopFollowingAll();

    // A picture's handles gave it a new size: an attachment of the draft
    // takes a width and height of 1 to 2049 (its thumbnail's width when it
    // makes one, else its scaled width); any other size is put back.
    void resized(const QString& id, int width, int height);
    // Whether an attachment takes that size, and it stored it.
    static bool storeSize(Attachment& attachment, int width, int height);
    // A plain picture of the post, double-clicked: a temporary attachment
    // made from what the page says of it, and its sheet.
    void plainImageDoubleClicked(const QString& json);
    // The attachment a plain picture stands for, from the page's description.
    static AttachmentPtr temporaryImage(const QVariantMap& description);

private:
    void changed(Attachment* attachment, const QString& key);

    TKWebView& m_view;
    QHash<QString, QMetaObject::Connection> m_followed;
    int m_nextInsertion = 0;
};
