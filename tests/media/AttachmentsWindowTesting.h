#pragma once

#include "Account.h"
#include "AttachmentController.h"
#include "Blog.h"
#include "DriverProfile.h"
#include "ImageAttachment.h"
#include "PLUMETUploaderAvailability.h"
#include "PLUMETUploaderProtocol.h"
#include "PLUMETUploaderSettings.h"
#include "Presets.h"
#include "UploaderManager.h"
#include "XmlRpcDriver.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

namespace plumet::test {

// An uploader plug-in that counts what the window asks of it, and can say
// it cannot be used.
class FakeUploader : public QObject,
                     public PLUMETUploaderProtocol,
                     public PLUMETUploaderAvailability {
    Q_OBJECT
    Q_INTERFACES(PLUMETUploaderProtocol PLUMETUploaderAvailability)
public:
    class Settings : public PLUMETUploaderSettings {
    public:
        explicit Settings(FakeUploader& owner) : m_owner(owner), m_view(new QLabel("Album")) {}
        ~Settings() override { delete m_view.data(); }
        void setSettings(const QVariantMap& settings) override
        {
            m_settings = settings;
            m_owner.lastSettings = settings;
        }
        QVariantMap settings() const override { return m_settings; }
        QWidget* view() override { return m_view; }
        void willDispose(QObject*) override { ++m_owner.disposed; }

        QVariantMap m_settings;

    private:
        FakeUploader& m_owner;
        QPointer<QLabel> m_view;
    };

    FakeUploader(const QString& key, bool destinationPath = false)
        : m_key(key), m_destinationPath(destinationPath)
    {
    }
    QString uploaderKey() const override { return m_key; }
    QString uploaderDescription() const override { return m_key; }
    bool canSpecifyDestinationPath() const override { return m_destinationPath; }
    std::unique_ptr<PLUMETUploaderSettings> uploaderRequested(const QVariantMap&) override
    {
        ++requested;
        auto made = std::make_unique<Settings>(*this);
        lastObject = made.get();
        return made;
    }
    void uploadData(const QVariantMap&, Callbacks callbacks) override
    {
        callbacks.success({{QStringLiteral("url"), QStringLiteral("https://example.org/f")}});
    }
    void cancel() override {}
    QString unavailableReason() const override { return unavailable; }

    QString unavailable; // why it cannot be used; empty when it can
    int requested = 0;
    int disposed = 0;
    QVariantMap lastSettings;
    Settings* lastObject = nullptr;

private:
    QString m_key;
    bool m_destinationPath;
};

// A blog system whose upload answers a test sets.
inline DriverProfile uploadProfile(const QString& key, bool upload, bool folder)
{
    DriverProfile profile;
    profile.key = key;
    profile.description = "A test blog system";
    profile.protocolVersion = QStringLiteral("1");
    profile.supportsUpload = upload;
    profile.canSpecifyUploadDirectory = folder;
    return profile;
}

// Accounts on two blog systems (one takes uploads into folders, one takes
// none), uploaders of a registry of the test's own, a library and presets in
// a folder of the test's own.
class AttachmentsWorld {
public:
    AttachmentsWorld()
        : uploads(uploadProfile(QStringLiteral("UploadSystem"), true, true)),
          noUploads(uploadProfile(QStringLiteral("NoUploadSystem"), false, false))
    {
        Account::setPluginLookup([this](const QString& key) -> PLUMETPluginProtocol* {
            if (key == uploads.pluginKey())
                return &uploads;
            if (key == noUploads.pluginKey())
                return &noUploads;
            return nullptr;
        });
        library = std::make_unique<AttachmentController>(
            folder.filePath(QStringLiteral("attachments.plist")));
        library->loadAttachments();
        library->finishLoading();
        presets = std::make_unique<Presets>(folder.filePath(QStringLiteral("presets.plist")));
    }
    ~AttachmentsWorld() { Account::setPluginLookup({}); }

    FakeUploader& addUploader(const QString& key, bool destinationPath = false)
    {
        fakes.push_back(std::make_unique<FakeUploader>(key, destinationPath));
        uploaders.registerPlugin(fakes.back().get(), QStringLiteral("test"));
        return *fakes.back();
    }

    Account& addAccount(const QString& title, bool takesUploads, int blogs)
    {
        auto account = Account::create();
        account->setTitle(title);
        account->setPluginKey(takesUploads ? uploads.pluginKey() : noUploads.pluginKey());
        for (int i = 1; i <= blogs; ++i) {
            auto blog = std::make_shared<Blog>();
            blog->setUniqueID(QStringLiteral("%1-blog%2").arg(title).arg(i));
            blog->setTitle(QStringLiteral("%1 Blog %2").arg(title).arg(i));
            account->addBlog(blog);
        }
        accounts.append(account);
        return *account;
    }

    std::function<QList<Account*>()> accountsSource()
    {
        return [this] {
            QList<Account*> listed;
            for (const auto& account : accounts)
                listed.append(account.get());
            return listed;
        };
    }

    // A picture file of the test's folder.
    QString picture(const QString& name, int width = 320, int height = 240,
                    QColor colour = Qt::darkGreen)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = folder.filePath(name);
        return image.save(path) ? path : QString();
    }

    std::shared_ptr<ImageAttachment> image(const QString& path)
    {
        auto made = std::make_shared<ImageAttachment>();
        made->initWithPath(path);
        return made;
    }

    QTemporaryDir folder;
    XmlRpcDriver uploads;
    XmlRpcDriver noUploads;
    UploaderManager uploaders;
    std::vector<std::unique_ptr<FakeUploader>> fakes;
    QList<std::shared_ptr<Account>> accounts;
    std::unique_ptr<AttachmentController> library;
    std::unique_ptr<Presets> presets;
};

} // namespace plumet::test
