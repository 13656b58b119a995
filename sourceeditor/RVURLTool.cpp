#include "RVURLTool.h"

#include "KeyedArchiver.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "PlatformNotifications.h"
#include "SourceEditorLog.h"
#include "StoredArchive.h"
#include "StringExtensions.h"
#include "SupportFolder.h"
#include "URLCompletionModel.h"
#include "URLHistoryModel.h"
#include "URLToolPanel.h"

#include <QMutex>
#include <algorithm>

namespace {

RVURLTool* s_shared = nullptr;
QMutex s_sharedLock;
QMutex s_saveLock;
std::function<RVURLTool::LinkTarget()> s_frontMost;

const char Table[] = "RVURLTool";

} // namespace

RVURLTool::RVURLTool(const QString& path, QObject* parent)
    : QObject(parent), m_path(path), m_history(new URLHistoryModel(this))
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(500);
    connect(&m_saveTimer, &QTimer::timeout, this, &RVURLTool::saveNow);
    loadURLs(&m_loadReport);
    if (!m_loadReport.isEmpty())
        qCWarning(lcSourceEditor).noquote() << "link history:" << m_loadReport;
    connect(m_history, &URLHistoryModel::historyChanged, this, [this] {
        if (!m_loading)
            m_saveTimer.start();
    });
    connect(m_history, &URLHistoryModel::addressesChanged, this,
            [this] { m_completionStale = true; });
}

RVURLTool::~RVURLTool()
{
    if (m_saveTimer.isActive()) {
        m_saveTimer.stop();
        saveNow();
    }
    delete m_panel;
    if (s_shared == this)
        s_shared = nullptr;
}

RVURLTool& RVURLTool::sharedInstance()
{
    QMutexLocker locker(&s_sharedLock);
    if (!s_shared) {
        s_shared = new RVURLTool(defaultPath());
        NotificationCenter::sharedInstance().observe(PlatformNotifications::goingToQuit, s_shared,
                                                     [](const Notification&) {
                                                         if (s_shared)
                                                             s_shared->cleanUp();
                                                     });
    }
    return *s_shared;
}

bool RVURLTool::instanceExists()
{
    return s_shared != nullptr;
}

QString RVURLTool::defaultPath()
{
    const QString folder = cutils::applicationSupportFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/url_list.plist");
}

void RVURLTool::setFrontMostTarget(std::function<LinkTarget()> find)
{
    s_frontMost = std::move(find);
}

RVURLTool::LinkTarget RVURLTool::frontMostTarget()
{
    return s_frontMost ? s_frontMost() : LinkTarget{};
}

void RVURLTool::loadURLs(QString* report)
{
    QStringList warnings;
    QList<RVURLPtr> read;
    {
        const RVURL::DeferredDefaults once;
        read = StoredArchive::loadRecords<RVURL>(m_path, "links", report, &warnings);
    }
    for (const QString& warning : std::as_const(warnings))
        qCWarning(lcSourceEditor).noquote() << "link history:" << warning;
    QList<RVURLPtr> links = m_history->links() + read;
    if (links.size() > 1)
        std::stable_sort(links.begin(), links.end(), [](const RVURLPtr& a, const RVURLPtr& b) {
            return Genetic::titleLessThan(*a, *b);
        });
    m_loading = true; // a load is no change to save
    m_history->setLinks(links);
    m_loading = false;
    m_completionStale = true;
}

bool RVURLTool::saveURLs(QString* error)
{
    QMutexLocker locker(&s_saveLock);
    QVariantList roots;
    for (const RVURLPtr& link : m_history->links())
        roots.append(QVariant::fromValue(std::static_pointer_cast<Archivable>(link)));
    return KeyedArchiver::archiveToFile(m_path, roots, error);
}

void RVURLTool::saveNow()
{
    QString error;
    if (saveURLs(&error))
        return;
    qCWarning(lcSourceEditor).noquote() << "link history not saved:" << error;
    emit saveFailed(localized(Table, "The link history could not be saved: %1").arg(error));
}

QList<RVURLPtr> RVURLTool::urlArray() const
{
    return m_history->links();
}

void RVURLTool::setUrlArray(const QList<RVURLPtr>& links)
{
    m_history->setLinks(links);
}

URLCompletionModel* RVURLTool::completionModel()
{
    if (!m_completion)
        m_completion = new URLCompletionModel(this);
    if (m_completionStale) {
        m_completion->setAddresses(m_history->addresses());
        m_completionStale = false;
    }
    return m_completion;
}

RVURLPtr RVURLTool::findOrAdd(const QString& address, bool addScheme)
{
    QString wanted = address.trimmed();
    if (wanted.isEmpty())
        return nullptr;
    if (addScheme && !wanted.contains(QLatin1Char(':')))
        wanted.prepend(QLatin1String("http://"));
    for (const RVURLPtr& link : m_history->links()) {
        if (!link->href().isEmpty() && link->href().compare(wanted, Qt::CaseInsensitive) == 0)
            return link;
    }
    RVURLPtr added = RVURL::create(wanted);
    m_history->append(added);
    return added;
}

RVURLPtr RVURLTool::urlFromClipboard()
{
    const std::optional<QString> address = rv::URLWithClipboard();
    return address ? findOrAdd(*address, false) : nullptr;
}

URLToolPanel* RVURLTool::panel()
{
    if (!m_panel)
        m_panel = new URLToolPanel(*this);
    return m_panel;
}

void RVURLTool::showWindow()
{
    panel()->showPanel();
}

void RVURLTool::activate(const LinkTarget& target, const QString& text)
{
    URLToolPanel* shown = panel();
    shown->setTarget(target);
    shown->setText(text);
    shown->configureWithClipboard();
    shown->configureViews();
    showWindow();
    shown->activateURLField();
}

void RVURLTool::makeActiveWithURL(const LinkTarget& target, const QVariantMap& attributes)
{
    URLToolPanel* shown = panel();
    shown->setTarget(target);
    shown->setText(QStringLiteral(""));
    shown->configureWithAttributes(attributes);
    shown->configureViews();
    showWindow();
    shown->activateURLField();
}

void RVURLTool::cleanUp()
{
    NotificationCenter::sharedInstance().removeObserver(this);
    if (m_panel)
        m_panel->close();
    m_saveTimer.stop();
    saveNow();
    if (s_shared == this) {
        s_shared = nullptr;
        deleteLater();
    }
}
