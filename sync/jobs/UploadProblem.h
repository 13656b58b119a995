#pragma once

#include <QString>

class Attachment;

// Says why an upload has no bytes to send, naming the attachment's file and
// the reason, so that a post with several attachments blames the one at fault:
// its file is gone, unreadable or empty, holds no picture though it was added
// as one, or its picture could not be converted; or its thumbnail or poster
// could not be made.
namespace UploadProblem {

// `path` is the file the pass would send (empty when none could be had);
// `companion` when it is the attachment's thumbnail or poster.
QString notPrepared(const Attachment& attachment, const QString& path, bool companion);

} // namespace UploadProblem
