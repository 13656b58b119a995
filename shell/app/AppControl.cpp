#include "AppControl.h"

#include "Account.h"
#include "AccountController.h"
#include "AccountList.h"
#include "AccountSheet.h"
#include "ActivityController.h"
#include "AddonManager.h"
#include "AlertBox.h"
#include "AppAttachments.h"
#include "AppLog.h"
#include "AppMediaImport.h"
#include "AppMenus.h"
#include "AtomicFile.h"
#include "AttachmentController.h"
#include "AuthPrompter.h"
#include "AuthRequestPrompter.h"
#include "Blog.h"
#include "BlogController.h"
#include "BlogRoads.h"
#include "ConsoleObject.h"
#include "DeferredStyleCapture.h"
#include "DesktopLinks.h"
#include "Draft.h"
#include "DraftController.h"
#include "DraftExtensions.h"
#include "DraftFailurePresenter.h"
#include "Entry.h"
#include "EntryPreviewWindow.h"
#include "FactoryDefaults.h"
#include "FocusedTextActions.h"
#include "FormatterManager.h"
#include "JobRoads.h"
#include "LaunchDrafts.h"
#include "Localization.h"
#include "MediaDownloadRoad.h"
#include "ModelNotifications.h"
#include "NotificationCenter.h"
#include "OutsideRequests.h"
#include "PlatformNotifications.h"
#include "PluginInstaller.h"
#include "PluginManager.h"
#include "PluginProblemsDialog.h"
#include "Preferences.h"
#include "Presets.h"
#include "PropertyList.h"
#include "PublishHandOver.h"
#include "PublishQuestionPrompter.h"
#include "QuitSequence.h"
#include "QuitSignals.h"
#include "RVAbout.h"
#include "RVDiffTool.h"
#include "RVDiffWindow.h"
#include "RVDraftWindow.h"
#include "RVEntriesView.h"
#include "RVTagTool.h"
#include "RVUpdater.h"
#include "ScriptingService.h"
#include "SecurityPrompter.h"
#include "SecurityQuestionPrompter.h"
#include "SingleInstance.h"
#include "Stationeries.h"
#include "SupportFolder.h"
#include "SupportFolderAlert.h"
#include "TransitionView.h"
#include "UpdateWindow.h"
#include "UploadRoad.h"
#include "UploaderManager.h"
#include "UserDefaults.h"
#include "WebModule.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QSessionManager>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <utility>

namespace {

const char* const table = "AppControl";

AppControl* s_instance = nullptr;

} // namespace

void AppControl::initialize()
{
    // Before anything reads a preference.
    FactoryDefaults::registerAll();
    cutils::installSupportFolderAlert();
    cutils::restrictUserFolders();
    cutils::applicationSupportFolder();
}

AppControl::AppControl(QObject* parent)
    : QObject(parent), m_restart([] {
          // Started at termination; it waits for this process to let go of
          // the lock and the bus name.
          return QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                         {QStringLiteral("--restarted")});
      })
{
    s_instance = this;
    m_requests = std::make_unique<OutsideRequests>();
    m_quitSequence = std::make_unique<QuitSequence>(*this);
    // Every quit passes through requestQuit, never through a last window closing.
    QApplication::setQuitOnLastWindowClosed(false);
    m_signals = std::make_unique<QuitSignals>();
    connect(m_signals.get(), &QuitSignals::received, this, [this](int number) {
        qCInfo(lcApp) << "signal" << number << "asks plumet to quit";
        requestQuit();
    });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
            if (commitDataRequested(manager.allowsInteraction()))
                manager.cancel();
        });
    }
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this,
                &AppControl::applicationWillTerminate);
}

AppControl::~AppControl()
{
    applicationWillTerminate();
    m_attachments.reset();
    if (m_uploads && AttachmentUploads::sharedInstance() == m_uploads.get())
        AttachmentUploads::setSharedInstance(nullptr);
    if (m_roads && ServerRoads::sharedInstance() == m_roads.get())
        ServerRoads::setSharedInstance(nullptr);
    if (m_updateWindow)
        RVUpdater::sharedInstance().setPresenter(nullptr);
    SecurityPrompter::setSharedInstance(nullptr);
    AuthPrompter::setSharedInstance(nullptr);
    m_menus.reset();
    m_launchDrafts.reset();
    m_window.reset();
    if (s_instance == this)
        s_instance = nullptr;
}

AppControl* AppControl::sharedInstance()
{
    return s_instance;
}

void AppControl::setSingleInstance(SingleInstance* instance)
{
    if (m_instance)
        disconnect(m_instance, nullptr, this, nullptr);
    m_instance = instance;
    if (!instance)
        return;
    connect(instance, &SingleInstance::quitRequested, this, &AppControl::requestQuit);
    connect(instance, &SingleInstance::activateRequested, this, &AppControl::activate);
    connect(instance, &SingleInstance::urlReceived, this, &AppControl::openUrl);
    connect(instance, &SingleInstance::fileReceived, this, &AppControl::openFile);
    connect(instance, &SingleInstance::textReceived, this, &AppControl::newDraftWithText);
    connect(instance, &SingleInstance::itemReceived, this, &AppControl::newDraftWithItem);
    connect(instance, &SingleInstance::newDraftTooLarge, m_requests.get(),
            &OutsideRequests::refuseTooLargeDraft);
}

// --- start-up
// ------------------------------------------------------------------------------------------

void AppControl::loadPlugins()
{
    // Blog systems first, then add-ons, uploaders and formatters: later kinds
    // may ask for the blog systems. A bundle that cannot load is refused with
    // a sentence.
    PluginManager::sharedInstance().loadPlugins();
    m_pluginProblems += PluginManager::sharedInstance().loadErrors();
    AddonManager::sharedInstance().loadPlugins();
    m_pluginProblems += AddonManager::sharedInstance().loadErrors();
    UploaderManager::sharedInstance().loadPlugins();
    m_pluginProblems += UploaderManager::sharedInstance().loadErrors();
    FormatterManager::sharedInstance().loadFormatters();
    m_pluginProblems += FormatterManager::sharedInstance().loadErrors();
}

void AppControl::installServices()
{
    // The server roads the records start: publishing (attachments first),
    // retrieval and deletion of posts and pages, uploads.
    m_roads = std::make_unique<BlogRoads>();
    ServerRoads::setSharedInstance(m_roads.get());
    m_uploads = std::make_unique<UploadRoad>();
    AttachmentUploads::setSharedInstance(m_uploads.get());
    // A publish that fails shows why in the entry's draft.
    m_publishFailures = std::make_unique<DraftFailurePresenter>();
    PublishFailurePresenter::setSharedInstance(m_publishFailures.get());
    // Pictures attached from the web.
    m_mediaDownloads = std::make_unique<MediaDownloadRoad>();
    MediaDownloads::setSharedInstance(m_mediaDownloads.get());
    // "Use the Blog's Styles" in the blog settings reads a post's page here.
    m_styleCapture = std::make_unique<DeferredStyleCapture>();
    BlogStyleCapture::setSharedInstance(m_styleCapture.get());
    // The network console is made at the first exchange it logs, or when it
    // is first shown.
    ConsoleSink::setMaker(
        [] { return static_cast<ConsoleSink*>(ConsoleObject::sharedInstance()); });
    // A job that fails brings the Activity window forward.
    ActivityController::install();
    // The records start their server roads through it.
    JobRoads::install();
    DraftExtensions& drafts = DraftExtensions::sharedInstance();
    drafts.refreshCategories = [](Draft& draft) {
        if (Blog* blog = draft.blog())
            blog->refreshCategories();
    };
    drafts.accounts = [] {
        QList<Account*> listed;
        for (const auto& account : AccountController::sharedInstance().accountList().accounts())
            listed.append(account.get());
        return listed;
    };
    // A refresh that changed an account writes the accounts at once.
    JobRoads::install().setAccountsSaver([](QString* error) {
        AccountController& controller = AccountController::sharedInstance();
        return controller.accountsPath().isEmpty() ||
               controller.accountList().saveAccounts(controller.accountsPath(), error);
    });
    // The drafts, and the review of the open ones when the program quits.
    DraftController::sharedInstance();
    // The rich editor comes from the web module, loaded by the first one.
    drafts.makeRichEditor = [](QWidget* parent, DraftEditorHost& host) -> DraftEditor* {
        const WebModule::Services* web = WebModule::load();
        return web && web->makeRichEditor ? web->makeRichEditor(parent, host) : nullptr;
    };
    drafts.setRichEditable = [](DraftEditor& editor, bool editable) {
        // Before the module is in, no rich editor exists.
        if (WebModule::isLoaded())
            WebModule::load()->setRichEditable(editor, editable);
    };
    // The draft windows' Publish checks the blog's warnings and hands the post
    // over to the publishing road.
    drafts.publish = PublishHandOver::publish;
    // Typing in a draft refreshes the main window's preview while it shows.
    drafts.previewVisible = [control = QPointer<AppControl>(this)] {
        return control && control->m_window && control->m_window->previewVisible();
    };
    // A draft's own Preview Draft shows it in that preview.
    drafts.previewDraft = [control = QPointer<AppControl>(this)](Draft& draft) {
        if (control && control->m_window)
            control->m_window->previewWindow()->preview(&draft);
    };
    // Import Media opens our media browser over the user's own folders.
    m_mediaImport = std::make_unique<AppMediaImport>();
    m_mediaImport->install(drafts);
    // The draft windows' File menu saves their post as stationery.
    drafts.saveAsStationery = [control = QPointer<AppControl>(this)](Draft& draft) {
        const EntryPtr entry = draft.entry();
        if (control && control->m_stationeries && entry)
            control->m_stationeries->saveAsStationery(entry.get(), draft.window());
    };
}

void AppControl::applicationDidFinishLaunching()
{
    loadPlugins();
    installServices();

    AccountController& accounts = AccountController::sharedInstance();
    NotificationCenter::sharedInstance().observe(ModelNotifications::accountsDone, this,
                                                 [this](const Notification&) { accountsLoaded(); });
    const QString path = AccountList::defaultPath();
    if (QFile::exists(path)) {
        accounts.loadAccounts(path);
        return;
    }
    // The first run: the screen flash, then the (empty) accounts, then the
    // wizard that adds one.
    m_firstRun = true;
    beforeFirstWindow();
    m_transition = std::make_unique<TransitionController>();
    m_transition->start(
        [path](TransitionController*) { AccountController::sharedInstance().loadAccounts(path); });
}

void AppControl::beforeFirstWindow()
{
    if (const auto wait = std::exchange(m_beforeFirstWindow, nullptr))
        wait();
}

void AppControl::accountsLoaded()
{
    beforeFirstWindow();
    UserDefaults& defaults = UserDefaults::sharedInstance();
    const int draftOption = defaults.integer(QStringLiteral("draft_option"));
    const bool rememberOpenDrafts = defaults.boolean(QStringLiteral("remember_open_drafts"));
    const bool refreshOption = defaults.boolean(QStringLiteral("refresh_option"));
    NotificationCenter::sharedInstance().removeObserver(this, ModelNotifications::accountsDone);

    // The accounts window is made when it is first asked for (the first run's
    // wizard asks at once), not before the main window shows.
    AccountController& accounts = AccountController::sharedInstance();
    m_uploads->setAccountList(&accounts.accountList());
    Preferences::sharedInstance().setAccountList(&accounts.accountList(),
                                                 AccountList::defaultPath());
    m_stationeries = std::make_unique<Stationeries>(Stationeries::defaultPath());
    QString stationeryReport;
    m_stationeries->loadStationeries(&stationeryReport);

    // The attachment library: read once the list has painted.
    m_attachments = std::make_unique<AppAttachments>(m_uploads.get());

    m_window = std::make_unique<BlogController>(accounts.accountList());
    BlogController* window = m_window.get();
    window->setAccountManager([] { AccountController::sharedInstance().showWindow(); });
    window->setBlogSettingsOpener(
        [](Blog* blog) { Preferences::sharedInstance().showBlogSettings(blog); });
    connect(window, &BlogController::selectedAccountChanged, &accounts,
            &AccountController::setSelectedAccount);
    // Accounts dragged in the outline are saved and announced as a reorder in
    // the accounts window is, once the drop is over.
    connect(
        window, &BlogController::accountMoved, &accounts,
        [&accounts] { accounts.broadcastChange(nullptr); }, Qt::QueuedConnection);
    window->installEventFilter(this);
    // Preview Draft is there while a draft is: its keys work without the
    // Blog menu having been opened since.
    DraftController& drafts = DraftController::sharedInstance();
    connect(&drafts, &DraftController::draftOpened, window, &BlogController::validateActions);
    connect(&drafts, &DraftController::draftClosed, window, &BlogController::validateActions,
            Qt::QueuedConnection);
    m_authPrompter = std::make_unique<AuthRequestPrompter>(window);
    AuthPrompter::setSharedInstance(m_authPrompter.get());
    // Untrusted certificates and https-to-http redirects are asked about,
    // never accepted silently.
    m_securityPrompter = std::make_unique<SecurityQuestionPrompter>(window);
    SecurityPrompter::setSharedInstance(m_securityPrompter.get());
    // A post whose publish was cut short is published again only once the user says so.
    m_publishPrompter = std::make_unique<PublishQuestionPrompter>(window);
    m_publishPrompter->setShowBlog([window](Blog* blog) { window->showBlog(blog); });
    PublishPrompter::setSharedInstance(m_publishPrompter.get());
    connect(m_stationeries.get(), &Stationeries::newDraftRequested, window,
            [window](const EntryPtr& entry) { window->newDraft(entry); });
    // The stationery and custom tag files: one moved aside at the load, or one
    // that cannot be written, is said in words, once, in front of the window
    // the user is in.
    const auto fileAlert = [window](const QString& title) {
        return [window, title](const QString& text) {
            if (cutils::openAlert(title, text))
                return;
            QMessageBox* alert =
                cutils::makeAlert(QMessageBox::Warning, title, text, cutils::frontWindow(window));
            alert->addButton(localized(table, "OK"), QMessageBox::AcceptRole);
            alert->open();
        };
    };
    const auto stationeryAlert = fileAlert(localized(table, "Stationery"));
    connect(m_stationeries.get(), &Stationeries::saveFailed, window, stationeryAlert);
    if (!stationeryReport.isEmpty())
        stationeryAlert(stationeryReport);
    RVTagTool& customTags = RVTagTool::sharedInstance();
    const auto tagsAlert = fileAlert(localized(table, "Custom Tags"));
    connect(&customTags, &RVTagTool::saveFailed, window, tagsAlert);
    connect(&customTags, &RVTagTool::fileMovedAside, window, tagsAlert);
    if (!customTags.loadReport().isEmpty())
        tagsAlert(customTags.loadReport());
    m_attachments->connectAlerts(window, fileAlert(localized(table, "Attachments")));
    // The presets file too; a failed save is said by the preset dialog that made it.
    if (const QString report = Presets::sharedInstance().loadReport(); !report.isEmpty())
        fileAlert(localized(table, "Presets"))(report);
    // A preferences file moved aside at the start, or one that cannot be
    // saved, is said the same way.
    const auto preferencesAlert = fileAlert(localized(table, "Preferences"));
    connect(&UserDefaults::sharedInstance(), &UserDefaults::saveFailed, window, preferencesAlert);
    if (const QString report = UserDefaults::sharedInstance().loadReport(); !report.isEmpty())
        preferencesAlert(report);
    m_installer = std::make_unique<PluginInstaller>(window);
    connect(m_installer.get(), &PluginInstaller::restartRequested, this,
            &AppControl::requestRestart);

    // The comparison window comes forward by itself when a publish or a
    // refresh finds a server copy that differs; Window ▸ Differences calls it
    // back. It is made then, not before the main window shows: its time zone
    // menu alone reads every zone the system knows.
    connect(&RVDiffTool::sharedInstance(), &RVDiffTool::entryAdded, this, [this] {
        if (!m_differences)
            differences()->showWindow();
    });

    // The menus with the add-ons, the stationery and the custom tags.
    m_menus = std::make_unique<AppMenus>(*this, *window);

    ActivityController::restoreWindow();

    // What other programs and scripts see on the session bus.
    m_scripting = std::make_unique<ScriptingService>();
    m_scripting->setBlogController(window);
    m_scripting->registerObject();

    // The first start shows the wizard alone; the main window follows it.
    if (!m_firstRun)
        showMainWindow();

    // The drafts the launch opens come once the main window's list has painted.
    m_launchDrafts = std::make_unique<LaunchDrafts>(*window);
    connect(m_launchDrafts.get(), &LaunchDrafts::opened, this, &AppControl::launchFinished);
    // An unread attachment library is said before the drafts open, in front
    // of the main window alone; until it is settled the drafts would show
    // their attachments' keys.
    m_launchDrafts->hold();
    m_attachments->whenSettled(m_launchDrafts.get(),
                               [launch = m_launchDrafts.get()] { launch->release(); });
    m_launchDrafts->open(rememberOpenDrafts, !m_requests->hasWaiting() && draftOption == 0);
    if (refreshOption)
        window->retrieveEntries();

    // What arrived during the launch, in the order it came.
    m_requests->setBlogController(window);
    m_requests->setPluginInstaller(m_installer.get());
    m_requests->startHandling();

    m_updateWindow = std::make_unique<UpdateWindow>(RVUpdater::sharedInstance());
    RVUpdater::sharedInstance().setPresenter(m_updateWindow.get());
    RVUpdater::sharedInstance().handlePeriodicCheck();

    m_hasInited = true;
    m_menus->validate();
    m_attachments->loadAfterFirstPaint(window->entriesView()->viewport());

    if (m_firstRun) {
        // Whether an account was made or not, the main window comes once the
        // wizard is done.
        accounts.loadUI();
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(accounts.sheet(), &AccountSheet::ended, this, [this, once] {
            disconnect(*once);
            showMainWindow();
        });
        accounts.configureAccount();
    }
}

void AppControl::showMainWindow()
{
    BlogController* window = m_window.get();
    window->start();
    window->raise();
    window->activateWindow();
    if (!m_pluginProblems.isEmpty()) {
        auto* problems = new PluginProblemsDialog(m_pluginProblems, window);
        problems->setAttribute(Qt::WA_DeleteOnClose);
        problems->open();
    }
}

// --- outside entry points
// ------------------------------------------------------------------------------

void AppControl::openUrl(const QString& url)
{
    m_requests->openUrl(url);
}

void AppControl::openFile(const QString& path)
{
    m_requests->openFile(path);
}

void AppControl::newDraftWithText(const QString& text)
{
    m_requests->newDraftWithText(text);
}

void AppControl::newDraftWithItem(const QVariantMap& item)
{
    m_requests->newDraftWithItem(item);
}

void AppControl::newDraftFromClipboard()
{
    if (!m_window || m_window->newDraftWithPasteboard(QGuiApplication::clipboard()->mimeData()))
        return;
    // Nothing to make a post of: said, never a command that does nothing.
    auto* alert = new AlertBox(
        QMessageBox::Information, localized(table, "New Draft from Clipboard"),
        localized(table, "The clipboard holds no text."), QMessageBox::Ok, m_window.get());
    alert->setObjectName(QStringLiteral("emptyClipboardAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}

void AppControl::activate()
{
    BlogController* window = m_window.get();
    if (!window)
        return;
    const bool draftInFront =
        DraftController::instanceExists() && DraftController::sharedInstance().frontMostDraft();
    if (window->isMinimized() && !draftInFront) {
        window->showNormal();
    } else if (!window->isVisible() && !draftInFront) {
        window->show();
    }
    QWidget* front = window;
    if (draftInFront) {
        if (Draft* draft = DraftController::sharedInstance().frontMostDraft())
            front = draft->window();
    }
    if (front) {
        front->raise();
        front->activateWindow();
    }
}

// --- quitting
// -----------------------------------------------------------------------------------------

void AppControl::requestQuit()
{
    if (m_terminated)
        return;
    m_quitSequence->request();
}

void AppControl::requestRestart()
{
    m_quitSequence->restartAfterQuit();
    requestQuit();
}

bool AppControl::restartRequested() const
{
    return m_quitSequence->restartRequested();
}

QMessageBox* AppControl::quitAlert() const
{
    return m_quitSequence->alert();
}

bool AppControl::commitDataRequested(bool allowsInteraction)
{
    return m_quitSequence->commitDataRequested(allowsInteraction);
}

void AppControl::setQuitFunction(std::function<void()> quit)
{
    m_quitSequence->setQuitFunction(std::move(quit));
}

void AppControl::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    NotificationCenter::sharedInstance().removeObserver(this);
    if (m_launchDrafts)
        m_launchDrafts->cancel();
    if (m_hasInited) {
        DraftController::cleanUp();
        // The window lets go of the accounts before they are saved and go.
        if (m_window)
            m_window->cleanUp();
        // Saved, then its converted copies and thumbnails deleted.
        if (m_attachments)
            m_attachments->cleanUp();
        AccountController::cleanUp();
        NotificationCenter::sharedInstance().post(PlatformNotifications::goingToQuit);
        QString error;
        if (m_stationeries && !m_stationeries->saveStationeries(&error))
            qCWarning(lcApp).noquote() << "the stationery could not be saved:" << error;
    }
    if (m_restart && m_quitSequence->takeRestart()) {
        if (!m_restart())
            qCWarning(lcApp) << "plumet could not be started again";
    }
    emit terminated();
}

bool AppControl::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the main window quits, through the same road as Quit.
    if (event->type() == QEvent::Close && watched == m_window.get() &&
        !m_quitSequence->accepted() && !m_terminated) {
        event->ignore();
        QTimer::singleShot(0, this, &AppControl::requestQuit);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// --- commands
// -----------------------------------------------------------------------------------------

void AppControl::showDifferences()
{
    differences()->showWindow();
}

RVDiffWindow* AppControl::differences()
{
    if (!m_differences)
        m_differences = std::make_unique<RVDiffWindow>(RVDiffTool::sharedInstance());
    return m_differences.get();
}

AttachmentController* AppControl::attachmentController() const
{
    return m_attachments ? m_attachments->library() : nullptr;
}

void AppControl::showMediaManager()
{
    if (m_attachments && !m_terminated)
        m_attachments->showWindow();
}

void AppControl::about()
{
    if (m_about && m_about->isShowing())
        return;
    if (!m_transition)
        m_transition = std::make_unique<TransitionController>();
    m_transition->start([this](TransitionController*) {
        if (!m_about)
            m_about = std::make_unique<RVAbout>();
        m_about->about();
    });
}

void AppControl::selectAll()
{
    FocusedTextActions::selectAll();
}

void AppControl::performFindPanelAction(int tag)
{
    FocusedTextActions::find(tag);
}

void AppControl::performReplacePanelAction(int tag)
{
    FocusedTextActions::replace(tag);
}

void AppControl::installPlugin()
{
    auto* dialog = new QFileDialog(m_window.get(), localized(table, "Install Plug-in"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (m_installer)
            m_installer->install(path);
    });
    dialog->open();
}

void AppControl::installBookmarklet()
{
    // The page lies in the program's resources; the browser needs a file.
    QFile resource(QStringLiteral(":/plumet/app/bookmarklet.html"));
    const QString folder = cutils::applicationCacheFolder();
    if (folder.isEmpty() || !resource.open(QIODevice::ReadOnly))
        return;
    const QString path = QDir(folder).filePath(QStringLiteral("bookmarklet.html"));
    QString error;
    if (!AtomicFile::write(path, resource.readAll(), &error)) {
        qCWarning(lcApp).noquote() << error;
        return;
    }
    DesktopLinks::openOwnPage(path, m_window.get());
}

void AppControl::importOldPlumet()
{
    // The previous version kept its entries beside ours, in "plumet".
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/plumet/entrydata.plist");
    const QVariant list =
        QFile::exists(path) ? PropertyList::readFile(path, nullptr, 256 * 1024 * 1024) : QVariant();
    if (list.typeId() == QMetaType::QVariantList) {
        AccountController::sharedInstance().handleOldPlumet(list.toList());
        return;
    }
    QMessageBox* alert = cutils::makeAlert(
        QMessageBox::Warning, localized(table, "Not found!"),
        localized(table, "The file containing plumet2 entries does not exist."), m_window.get());
    alert->addButton(localized(table, "OK"), QMessageBox::AcceptRole);
    alert->open();
}

void AppControl::switchEditor()
{
    UserDefaults& defaults = UserDefaults::sharedInstance();
    const QVariant current = defaults.value(QStringLiteral("usesHTMLEditor"));
    const int value = current.isValid() ? current.toInt() : 1;
    defaults.setValue(QStringLiteral("usesHTMLEditor"), 1 - value);
    if (m_menus)
        m_menus->validate();
}

void AppControl::saveAsStationery()
{
    if (!m_stationeries || !DraftController::instanceExists())
        return;
    Draft* draft = DraftController::sharedInstance().frontMostDraft();
    const EntryPtr entry = draft ? draft->entry() : EntryPtr();
    if (entry)
        m_stationeries->saveAsStationery(entry.get(), draft->window());
}
