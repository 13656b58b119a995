#include "UploadProblem.h"

#include "Attachment.h"
#include "FileKinds.h"
#include "Localization.h"

#include <QFileInfo>

namespace UploadProblem {

namespace {

QString text(const char* words)
{
    return localized("Attachment", words);
}

// What keeps the file at `path` from being read, or empty.
QString fileProblem(const QString& path)
{
    switch (cutils::fileContent(path)) {
    case cutils::FileContent::Missing:
        return text("its file is gone");
    case cutils::FileContent::NotAFile:
        return text("its file is no regular file");
    case cutils::FileContent::Unreadable:
        return text("its file cannot be read");
    case cutils::FileContent::Empty:
        return text("its file is empty");
    case cutils::FileContent::Picture:
    case cutils::FileContent::Movie:
    case cutils::FileContent::Sound:
    case cutils::FileContent::Other:
        break;
    }
    return {};
}

QString reason(const Attachment& attachment, const QString& path, bool companion)
{
    if (companion) {
        const auto second = attachment.uploaderCompanion();
        const bool poster = second && second->bitsKey == QLatin1String("posterbits");
        if (path.isEmpty() || !QFileInfo::exists(path))
            return poster ? text("its poster could not be made")
                          : text("its thumbnail could not be made");
        return poster ? text("its poster cannot be read") : text("its thumbnail cannot be read");
    }
    if (!path.isEmpty()) {
        const QString problem = fileProblem(path);
        return problem.isEmpty() ? text("its file could not be read") : problem;
    }
    // No file to send: the source itself, or what was to be made of it.
    const QString source = attachment.filePath();
    if (const QString problem = fileProblem(source); !problem.isEmpty())
        return problem;
    if (attachment.fileType() == Attachment::ImageFile &&
        cutils::fileContent(source) != cutils::FileContent::Picture)
        return text("it holds no picture but a %1")
            .arg(cutils::mimeTypeForFile(source, QMimeDatabase::MatchContent).comment());
    if (attachment.fileType() == Attachment::ImageFile)
        return text("its picture could not be read or converted: it is damaged, in a format "
                    "plumet cannot read, or its copy for the server could not be written");
    return text("its file could not be read");
}

} // namespace

QString notPrepared(const Attachment& attachment, const QString& path, bool companion)
{
    return text("The data for uploading \u201c%1\u201d could not be prepared: %2.")
        .arg(attachment.fileName(), reason(attachment, path, companion));
}

} // namespace UploadProblem
