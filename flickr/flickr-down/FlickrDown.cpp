#include "FlickrDown.h"

#include "FUFlickrContacts.h"
#include "FUFlickrGroups.h"
#include "FUFlickrSets.h"
#include "FUFlickrToken.h"
#include "FlickrDownObject.h"
#include "FlickrDownSettings.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

namespace {

// An address inside this library, to find the library's file by.
void insideThisLibrary() {}

} // namespace

FlickrDown::FlickrDown() = default;

FlickrDown::~FlickrDown()
{
    for (const QPointer<FUFlickrList>& list : std::as_const(m_lists))
        delete list;
}

QString FlickrDown::addonDescription() const
{
    return tr("This addon lets you insert Flickr images into your drafts.");
}

QString FlickrDown::toolbarIcon() const
{
    // The picture lies in the bundle's Resources, beside this library.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&insideThisLibrary), &info) || !info.dli_fname)
        return {};
    const QDir bundle = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir();
    return bundle.filePath(QStringLiteral("Resources/flickr.png"));
}

void FlickrDown::setPreferences(PLUMETPreferences* preferences)
{
    m_preferences = preferences;
}

void FlickrDown::setHostServices(PLUMETHostServices* services)
{
    m_services = services;
}

FUFlickrToken* FlickrDown::token()
{
    if (!m_token && m_services && m_preferences) {
        m_token = std::make_unique<FUFlickrToken>(m_services, m_preferences);
        connect(m_token.get(), &FUFlickrToken::changed, this, &FlickrDown::groupsAndSets);
        groupsAndSets();
    }
    return m_token.get();
}

QWidget* FlickrDown::preferencesView()
{
    FUFlickrToken* login = token();
    if (!login)
        return nullptr;
    if (!m_settings)
        m_settings = std::make_unique<FlickrDownSettings>(*login, m_preferences);
    return m_settings->view();
}

std::unique_ptr<PLUMETAddonObject> FlickrDown::addonRequested(PLUMETAddonHost* draft,
                                                              const QString& selection,
                                                              const QString& subaction)
{
    FUFlickrToken* login = token();
    if (!login)
        return nullptr;
    auto object = std::make_unique<FlickrDownObject>(*login, m_services, m_preferences);
    connect(this, &FlickrDown::listsChanged, object.get(), &FlickrDownObject::refreshLists);
    object->addonRequested(draft, selection, subaction);
    return object;
}

void FlickrDown::groupsAndSets()
{
    // Once for each user signed in, while the service can be reached.
    if (!m_token || !m_token->isSignedIn() || m_token->nsid() == m_listsFetchedFor)
        return;
    if (!m_services || !m_services->isReachable(m_token->service().rest))
        return;
    m_listsFetchedFor = m_token->nsid();
    const QList<FUFlickrList*> lists{
        new FUFlickrGroups(*m_token, m_services, m_preferences, this),
        new FUFlickrSets(*m_token, m_services, m_preferences, this),
        new FUFlickrContacts(*m_token, m_services, m_preferences, this)};
    for (FUFlickrList* list : lists) {
        m_lists << list;
        connect(list, &FUFlickrList::listFetched, this, [this, list] {
            list->deleteLater();
            emit listsChanged();
        });
        connect(list, &FUFlickrList::listFailed, list, &QObject::deleteLater);
        list->download();
    }
}
