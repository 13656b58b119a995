#pragma once

#include "ModelTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

class AttachmentController;
class MediaAttachment;

// Adds files to the attachment library, for the attachments window and the
// editors alike: each new picture or movie takes the preset used last when it
// is of its kind, else a picture is fitted to the web's usual width.
class AttachmentAdder {
public:
    // The preset "lastUsedPreset" names when it is of the attachment's kind,
    // else null.
    using PresetLookup = std::function<std::shared_ptr<MediaAttachment>(const Attachment&)>;

    // Without a lookup the presets store answers (Presets::lastUsedPresetFor).
    explicit AttachmentAdder(AttachmentController& library, PresetLookup presets = {});

    // A new attachment for a regular file (links followed), inserted at `row`
    // (appended when negative). Anything else (a folder, a FIFO, a device, a
    // missing path) is never opened: the answer is then the library's
    // attachment whose key is `path`, or null. A file refused (see
    // makeAttachment) gives null and `*refusal`.
    AttachmentPtr addOneFile(const QString& path, int row = -1, QString* refusal = nullptr);
    // addOneFile for each path at the same row (so at a row they end up in
    // reverse order), then finishAddFile. Answers the new attachments; the
    // files refused go to `*refusals`, a sentence each.
    QList<AttachmentPtr> addFiles(const QStringList& paths, int row = -1,
                                  QStringList* refusals = nullptr);
    // Media-browser items: maps with "ImagePath" and, when it has one,
    // "Caption" (the picture's alt text); appended, then saved.
    QList<AttachmentPtr> addFromMediaItems(const QVariantList& items,
                                           QStringList* refusals = nullptr);
    // Saves the library now.
    void finishAddFile();

    // The file's attachment, of the kind its content says (a picture, a
    // movie, else a plain file), with its preset or size set, not yet in the
    // library. Null for anything but a regular file, and for a file refused
    // (refusalFor, refusalOf); then `*refusal` says why in a sentence naming
    // the file.
    AttachmentPtr makeAttachment(const QString& path, QString* refusal = nullptr) const;

    // Why the file at `path` cannot be attached as it stands (missing, no
    // regular file, unreadable, empty, or named as a picture, a movie or a
    // sound while it holds none), in a sentence naming it; empty when it can
    // be.
    static QString refusalFor(const QString& path);
    // Why an attachment just made of the file at `path` cannot be kept: a
    // picture the processor cannot read (damaged, or too large). Empty when
    // it can be.
    static QString refusalOf(const Attachment& attachment, const QString& path);
    // Gives a new attachment the preset used last, when it is of its kind,
    // else fits a picture to the web's usual width.
    void prepare(Attachment& attachment) const;

private:
    AttachmentController& m_library;
    PresetLookup m_presets;
};
