#pragma once

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QUrl>
#include <QVariant>

namespace plumet::test {

// The files the editors' drop tests drop, made at test time in a folder of
// the test's own: pictures by ImageMagick, a movie by ffmpeg, a PDF, a
// folder and an entry file as the store keeps it. Header only.
class DropFixtures {
public:
    explicit DropFixtures(const QString& folder) : m_folder(folder) {}

    // Runs a tool to its end; false when it is missing or fails.
    static bool run(const QString& tool, const QStringList& arguments)
    {
        const QString program = QStandardPaths::findExecutable(tool);
        if (program.isEmpty())
            return false;
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QString path(const QString& name) const { return QDir(m_folder).filePath(name); }

    // A picture ImageMagick draws: a gradient of `size` ("640x480") in `name`'s format.
    QString magickPicture(const QString& name, const QString& size = QStringLiteral("640x480"))
    {
        const QString made = path(name);
        if (!run(QStringLiteral("convert"),
                 {QStringLiteral("-size"), size, QStringLiteral("gradient:navy-orange"), made}))
            return {};
        return made;
    }
    // Two seconds of a test pattern, 320 x 240.
    QString movie(const QString& name = QStringLiteral("clip.mov"))
    {
        const QString made = path(name);
        if (!run(QStringLiteral("ffmpeg"),
                 {"-y", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                  "testsrc=duration=2:size=320x240:rate=10", "-pix_fmt", "yuv420p", made}))
            return {};
        return made;
    }
    QString pdf(const QString& name = QStringLiteral("paper.pdf"))
    {
        const QString made = path(name);
        QFile file(made);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n"
                   "%%EOF\n");
        return made;
    }
    // Words in a file, whatever its name says it holds.
    QString text(const QString& name, const QByteArray& words = "plain words\n")
    {
        const QString made = path(name);
        QFile file(made);
        if (!file.open(QIODevice::WriteOnly) || file.write(words) != words.size())
            return {};
        return made;
    }
    QString folder(const QString& name = QStringLiteral("a folder"))
    {
        const QString made = path(name);
        QDir().mkpath(made);
        return made;
    }
    // An entry file as the store keeps it: account / blog / entry.plumet.
    QString entryFile(const QString& account, const QString& entry)
    {
        const QString blog = path(account + QStringLiteral("/blogfolder"));
        QDir().mkpath(blog);
        const QString made = QDir(blog).filePath(entry + QStringLiteral(".plumet"));
        QFile file(made);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>\n");
        return made;
    }

    // What a file manager drags: the files' addresses.
    static QMimeData* filesData(const QStringList& paths)
    {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& file : paths)
            urls.append(QUrl::fromLocalFile(file));
        data->setUrls(urls);
        return data;
    }
    // A drag from another program: its address list as it wrote it, which
    // an in-process QMimeData would keep only as URLs it could parse.
    class OutsideData : public QMimeData {
    public:
        QByteArray uriList;
        QStringList formats() const override
        {
            return QMimeData::formats() + QStringList{QStringLiteral("text/uri-list")};
        }
        bool hasFormat(const QString& type) const override
        {
            return type == QLatin1String("text/uri-list") || QMimeData::hasFormat(type);
        }

    protected:
        QVariant retrieveData(const QString& type, QMetaType preferred) const override
        {
            if (type == QLatin1String("text/uri-list"))
                return uriList;
            return QMimeData::retrieveData(type, preferred);
        }
    };
    // What a browser drags for a link or a picture: the address, its text.
    static QMimeData* addressData(const QString& address, const QString& text = {})
    {
        auto* data = new OutsideData;
        data->uriList = address.toUtf8() + "\r\n";
        data->setText(text.isEmpty() ? address : text);
        return data;
    }
    // A link with a title, as Firefox drags it.
    static QMimeData* titledAddressData(const QString& address, const QString& title)
    {
        auto* data = new QMimeData;
        const QString both = address + u'\n' + title;
        data->setData(QStringLiteral("text/x-moz-url"),
                      QByteArray(reinterpret_cast<const char*>(both.utf16()), both.size() * 2));
        data->setText(address);
        return data;
    }
    static QMimeData* pictureData(const QImage& picture)
    {
        auto* data = new QMimeData;
        data->setImageData(QVariant::fromValue(picture));
        return data;
    }

private:
    QString m_folder;
};

} // namespace plumet::test
