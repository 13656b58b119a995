#include "AppAttachments.h"

#include "Account.h"
#include "AccountController.h"
#include "AccountList.h"
#include "AfterNextPaint.h"
#include "AlertBox.h"
#include "AttachmentController.h"
#include "AttachmentsWindow.h"
#include "Blog.h"
#include "DraftExtensions.h"
#include "Entry.h"
#include "Localization.h"
#include "Presets.h"
#include "ScriptableLibrary.h"
#include "UploaderManager.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <utility>

namespace {
const char* const table = "AppControl";
}

AppAttachments::AppAttachments(UploadRoad* uploads, QObject* parent)
    : QObject(parent), m_uploads(uploads),
      m_library(std::make_unique<AttachmentController>(AttachmentController::defaultPath()))
{
    AttachmentLibrary::setSharedInstance(m_library.get());
    m_scriptable = std::make_unique<ScriptableLibrary>(*m_library);
    ScriptableAttachments::setSharedInstance(m_scriptable.get());
    // What stored entries show never expires.
    m_library->setKeysInUse([] {
        QSet<QString> keys;
        for (const auto& account : AccountController::sharedInstance().accountList().accounts()) {
            // Blogs not read yet are not read for it: their index holds the keys.
            for (const BlogPtr& blog : account->blogs())
                keys.unite(blog->loading().attachmentKeys());
        }
        return keys;
    });
}

AppAttachments::~AppAttachments()
{
    m_window.reset();
    if (ScriptableAttachments::sharedInstance() == m_scriptable.get())
        ScriptableAttachments::setSharedInstance(nullptr);
    if (AttachmentLibrary::sharedInstance() == m_library.get())
        AttachmentLibrary::setSharedInstance(nullptr);
}

void AppAttachments::connectAlerts(QWidget* window, std::function<void(const QString&)> fileAlert)
{
    // An unread library stays unread at each start until its file is put back
    // or the user starts afresh, which its alert offers after asking.
    const auto unreadAlert = [this, window, fileAlert](const QString& text) {
        QMessageBox* alert =
            cutils::makeAlert(QMessageBox::Warning, localized(table, "Attachments"), text, window);
        QPushButton* ok = alert->addButton(localized(table, "OK"), QMessageBox::AcceptRole);
        alert->setDefaultButton(ok);
        alert->setEscapeButton(ok);
        connect(alert->addButton(localized(table, "Start Afresh…"), QMessageBox::DestructiveRole),
                &QPushButton::clicked, this,
                [this, window, fileAlert] { askToStartAfresh(window, fileAlert); });
        track(alert);
        alert->open();
    };
    connect(m_library.get(), &AttachmentController::loadFailed, window, unreadAlert);
    connect(m_library.get(), &AttachmentController::unsavedWhileUnread, window, unreadAlert);
    connect(m_library.get(), &AttachmentController::saveFailed, window, fileAlert);
    connect(m_library.get(), &AttachmentController::loadFinished, this,
            &AppAttachments::maybeSettle);
}

void AppAttachments::track(QMessageBox* alert)
{
    ++m_openAlerts;
    connect(alert, &QDialog::finished, this, [this] {
        --m_openAlerts;
        maybeSettle();
    });
}

void AppAttachments::maybeSettle()
{
    if (m_settled || !m_loadStarted || m_library->isLoading() || m_openAlerts > 0)
        return;
    m_settled = true;
    for (auto& [context, then] : std::exchange(m_waiting, {})) {
        if (context)
            QTimer::singleShot(0, context, std::move(then));
    }
}

void AppAttachments::whenSettled(QObject* context, std::function<void()> then)
{
    if (m_settled) {
        QTimer::singleShot(0, context, std::move(then));
        return;
    }
    m_waiting.append({QPointer<QObject>(context), std::move(then)});
}

void AppAttachments::askToStartAfresh(QWidget* window,
                                      const std::function<void(const QString&)>& fileAlert)
{
    QMessageBox* ask = cutils::makeAlert(
        QMessageBox::Question, localized(table, "Start with an empty attachment library?"),
        localized(table, "Drafts that show attachments of the unread library "
                         "will lose them. Its file stays where it was kept."),
        window);
    connect(ask->addButton(localized(table, "Start Afresh"), QMessageBox::DestructiveRole),
            &QPushButton::clicked, this, [this, fileAlert] {
                if (QString error; !m_library->forgetUnreadLibrary(&error))
                    fileAlert(error);
            });
    QPushButton* cancel = ask->addButton(localized(table, "Cancel"), QMessageBox::RejectRole);
    ask->setDefaultButton(cancel);
    ask->setEscapeButton(cancel);
    track(ask);
    ask->open();
}

void AppAttachments::load()
{
    m_loadStarted = true;
    m_library->loadAttachments();
    maybeSettle();
}

void AppAttachments::loadAfterFirstPaint(QWidget* list)
{
    auto* firstPaint = new AfterNextPaint(list, 1000, this, AfterNextPaint::FirstPaintOnly);
    firstPaint->then(this, [this, firstPaint] {
        firstPaint->deleteLater();
        load();
    });
}

void AppAttachments::showWindow()
{
    if (m_cleanedUp)
        return;
    if (!m_window) {
        // The accounts as the draft windows' blog menus list them.
        m_window = std::make_unique<AttachmentsWindow>(*m_library, Presets::sharedInstance(),
                                                       UploaderManager::sharedInstance(),
                                                       DraftExtensions::sharedInstance().accounts);
        m_window->setUploadRoad(m_uploads);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void AppAttachments::cleanUp()
{
    m_cleanedUp = true;
    m_window.reset();
    m_library->cleanUp();
}
