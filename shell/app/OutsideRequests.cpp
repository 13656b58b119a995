#include "OutsideRequests.h"

#include "AlertBox.h"
#include "AppLog.h"
#include "BlogController.h"
#include "BusBounds.h"
#include "EditorDrops.h"
#include "Entry.h"
#include "Localization.h"
#include "PluginInstaller.h"
#include "QuoteDraft.h"
#include "WeblocFile.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <utility>

namespace {

const char table[] = "OutsideRequests";

} // namespace

bool OutsideRequests::isNewDraftAddress(const QString& address)
{
    // Schemes are case-insensitive: a desktop or a browser may hand them on
    // in capitals.
    return address.startsWith(QLatin1String("plumet3:"), Qt::CaseInsensitive);
}

OutsideRequests::OutsideRequests(QObject* parent) : QObject(parent) {}

OutsideRequests::~OutsideRequests() = default;

void OutsideRequests::setBlogController(BlogController* window)
{
    m_window = window;
}

void OutsideRequests::setPluginInstaller(PluginInstaller* installer)
{
    m_installer = installer;
}

void OutsideRequests::startHandling()
{
    m_handling = true;
    m_pendingCharacters = 0;
    const QList<Pending> waiting = std::exchange(m_pending, {});
    for (const Pending& pending : waiting)
        handle(pending);
}

void OutsideRequests::queueOrHandle(Pending pending)
{
    if (m_handling) {
        handle(pending);
        return;
    }
    // A launch that takes long (the first run's welcome) holds only so much.
    const qsizetype characters = pending.text.size() + BusBounds::fieldsLength(pending.item);
    if (m_pending.size() >= BusBounds::MaxWaitingRequests ||
        m_pendingCharacters + characters > BusBounds::MaxWaitingCharacters) {
        qCWarning(lcApp) << "a request from outside is dropped:" << m_pending.size()
                         << "wait for the launch already";
        return;
    }
    m_pendingCharacters += characters;
    m_pending.append(std::move(pending));
}

void OutsideRequests::openUrl(const QString& url)
{
    if (url.isEmpty())
        return;
    // The bus refuses these before they come; the command line does not.
    if (BusBounds::urlRefusal(url)) {
        qCWarning(lcApp) << "an address of" << url.size() << "characters is refused";
        if (isNewDraftAddress(url))
            refuseTooLargeDraft();
        return;
    }
    queueOrHandle({Pending::Kind::Url, url, {}});
}

void OutsideRequests::openFile(const QString& path)
{
    if (path.isEmpty())
        return;
    queueOrHandle({Pending::Kind::File, path, {}});
}

void OutsideRequests::newDraftWithText(const QString& text)
{
    if (text.isEmpty())
        return;
    if (BusBounds::textRefusal(text)) {
        refuseTooLargeDraft();
        return;
    }
    queueOrHandle({Pending::Kind::Text, text, {}});
}

void OutsideRequests::newDraftWithItem(const QVariantMap& item)
{
    if (BusBounds::fieldsLength(item) > BusBounds::MaxTextLength) {
        refuseTooLargeDraft();
        return;
    }
    queueOrHandle({Pending::Kind::Item, {}, item});
}

void OutsideRequests::refuseTooLargeDraft()
{
    queueOrHandle({Pending::Kind::TooLarge, {}, {}});
}

void OutsideRequests::handle(const Pending& pending)
{
    switch (pending.kind) {
    case Pending::Kind::TooLarge:
        if (m_window)
            m_window->refuseTooLargeDraft();
        break;
    case Pending::Kind::Url:
        processURL(pending.text);
        break;
    case Pending::Kind::File:
        handleOpenFile(pending.text);
        break;
    case Pending::Kind::Text:
        if (m_window) {
            QMimeData data;
            data.setText(pending.text);
            m_window->newDraftWithPasteboard(&data);
        }
        break;
    case Pending::Kind::Item:
        if (m_window)
            m_window->newDraftWithItem(pending.item);
        break;
    }
}

void OutsideRequests::processURL(const QString& url)
{
    qCDebug(lcApp).noquote() << "handling the address" << url.left(200);
    if (isNewDraftAddress(url)) {
        if (m_window)
            m_window->newDraftWithUrl(url);
        return;
    }
    if (EditorDrops::isStoredPostAddress(url)) {
        const std::optional<EditorDrops::StoredPost> post = EditorDrops::storedPost(url);
        if (!post) {
            refuse(localized(table, "plumet cannot open this link"),
                   localized(table, "“%1” names no stored post: a link to one reads "
                                    "x-blogpost://post@account, with one @."),
                   url);
            return;
        }
        Entry::postOpenRequest(QVariantMap{{QStringLiteral("entry"), post->entry},
                                           {QStringLiteral("account"), post->account},
                                           {QStringLiteral("file"), true}});
        return;
    }
    refuse(localized(table, "plumet cannot open this address"),
           localized(table, "“%1” is no address plumet opens: it takes plumet3: addresses (a new "
                            "post about a page) and x-blogpost: links to stored posts."),
           url);
}

void OutsideRequests::refuse(const QString& title, const QString& message, const QString& text)
{
    // What came from outside is shown as text of one line: without controls
    // or direction marks of its own, shortened.
    const QString shown =
        cutils::elidedForAlert(QuoteDraft::withoutControls(text).simplified(), 120);
    const QString said = message.arg(shown);
    qCWarning(lcApp).noquote() << "refused from outside:" << said;
    // One notice at a time, in front of the window the user is in: a burst
    // of addresses is counted in the notice that shows.
    if (m_refusal && m_refusal->isVisible()) {
        ++m_refused;
        m_refusal->setInformativeText(
            said + QStringLiteral("\n\n") +
            localized(table, "%1 addresses in all were refused.").arg(m_refused));
        return;
    }
    m_refused = 1;
    QMessageBox* alert =
        cutils::makeAlert(QMessageBox::Warning, title, said, cutils::frontWindow(m_window.data()));
    alert->setObjectName(QStringLiteral("outsideRefusal"));
    alert->addButton(localized(table, "OK"), QMessageBox::AcceptRole);
    alert->setWindowModality(Qt::NonModal);
    alert->show();
    m_refusal = alert;
}

bool OutsideRequests::handleOpenFile(const QString& path)
{
    qCDebug(lcApp).noquote() << "handling the file" << path;
    const QFileInfo info(QDir::cleanPath(path));
    if (info.suffix() == QLatin1String(WeblocFile::extension)) {
        const QString address = WeblocFile::address(info.filePath());
        if (!address.isEmpty())
            processURL(address);
        else
            refuse(localized(table, "plumet cannot open this web location"),
                   localized(table, "“%1” holds no address."), info.fileName());
        return true;
    }
    if (info.suffix().compare(QLatin1String("plumet"), Qt::CaseInsensitive) == 0) {
        // Entry files lie in <account>/<blog>/<entry>.plumet.
        Entry::postOpenRequest(
            QVariantMap{{QStringLiteral("entry"), info.completeBaseName()},
                        {QStringLiteral("account"), QFileInfo(info.path()).dir().dirName()},
                        {QStringLiteral("file"), true}});
        return true;
    }
    return m_installer && m_installer->install(info.filePath());
}
