#include "AttachmentTargetMenu.h"

#include "Account.h"
#include "Attachment.h"
#include "Blog.h"
#include "Localization.h"
#include "PLUMETUploaderAvailability.h"
#include "UploaderManager.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

namespace {

const char Table[] = "AttsArrayController";
const char TitleProperty[] = "plumetTargetTitle";
constexpr int ShortcutCount = 9;

QString menuText(const QString& title)
{
    QString text = title;
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace

AttachmentTargetMenu::AttachmentTargetMenu(UploaderManager& uploaders, AccountsSource accounts,
                                           QToolButton* button, QWidget* shortcutHost)
    : QObject(button), m_uploaders(uploaders), m_accounts(std::move(accounts)), m_button(button),
      m_shortcutHost(shortcutHost)
{
    m_menu = new QMenu(button);
    m_menu->setObjectName(QStringLiteral("targetMenu"));
    m_menu->setToolTipsVisible(true);
    m_button->setMenu(m_menu);
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    rebuild();
}

AttachmentTargetMenu::~AttachmentTargetMenu() = default;

QString AttachmentTargetMenu::titleOf(const QAction* item)
{
    return item ? item->property(TitleProperty).toString() : QString();
}

QString AttachmentTargetMenu::uploadTitleFor(const QString& name)
{
    if (name.isNull())
        return {};
    return localized(Table, "Upload to \u201C%1\u201D").arg(name);
}

QList<QAction*> AttachmentTargetMenu::items() const
{
    return m_menu->actions();
}

QList<QAction*> AttachmentTargetMenu::targetItems() const
{
    return m_targets;
}

AttachmentTargetMenu::Kind AttachmentTargetMenu::kindOf(const QAction* item) const
{
    if (!item)
        return Kind::None;
    if (m_uploaderKeys.contains(item))
        return Kind::Uploader;
    if (m_blogOf.contains(item))
        return Kind::Blog;
    if (m_accountOf.contains(item))
        return Kind::Account;
    return Kind::None;
}

QList<AttachmentPtr> AttachmentTargetMenu::selection() const
{
    return m_selection ? m_selection() : QList<AttachmentPtr>();
}

void AttachmentTargetMenu::clearItems()
{
    if (m_shortcutHost) {
        for (QAction* item : std::as_const(m_targets))
            m_shortcutHost->removeAction(item);
    }
    m_targets.clear();
    m_uploaderKeys.clear();
    m_accountOf.clear();
    m_blogOf.clear();
    m_accountItemOf.clear();
    m_selected = nullptr;
    m_menu->clear();
    qDeleteAll(m_submenus);
    m_submenus.clear();
}

QAction* AttachmentTargetMenu::addTarget(QMenu* menu, const QString& title, int& count)
{
    QAction* item = menu->addAction(menuText(title));
    item->setProperty(TitleProperty, title);
    item->setCheckable(true);
    if (count <= ShortcutCount) {
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + count)));
        item->setShortcutContext(Qt::WindowShortcut);
        // A closed menu takes no keys: the window holds the shortcut too.
        if (m_shortcutHost)
            m_shortcutHost->addAction(item);
    }
    ++count;
    m_targets.append(item);
    connect(item, &QAction::triggered, this, [this, item] { choose(item); });
    return item;
}

void AttachmentTargetMenu::rebuild()
{
    // The target shown now: an uploader by its key, a blog by its record.
    QString currentKey;
    QPointer<Blog> currentBlog;
    if (kindOf(m_selected) == Kind::Uploader) {
        currentKey = m_uploaderKeys.value(m_selected);
    } else if (kindOf(m_selected) == Kind::Account) {
        QAction* chosen = nullptr;
        const QList<QAction*> blogs =
            m_selected->menu() ? m_selected->menu()->actions() : QList<QAction*>();
        for (QAction* blog : blogs) {
            if (blog->isChecked()) {
                chosen = blog;
                break;
            }
        }
        if (!chosen && !blogs.isEmpty())
            chosen = blogs.first();
        currentBlog = m_blogOf.value(chosen);
    }

    clearItems();
    QAction* remembered = nullptr;
    int count = 1;
    const QStringList keys = m_uploaders.pluginKeys();
    for (const QString& key : keys) {
        if (key.isEmpty()) {
            ++count;
            continue;
        }
        QAction* item = addTarget(m_menu, key, count);
        m_uploaderKeys.insert(item, key);
        // An uploader that cannot be used (a build without its service's
        // key) stays listed, disabled, saying why.
        if (auto* availability = m_uploaders.pluginAs<PLUMETUploaderAvailability>(key)) {
            const QString reason = availability->unavailableReason();
            if (!reason.isEmpty()) {
                item->setEnabled(false);
                item->setToolTip(reason);
                item->setStatusTip(reason);
            }
        }
        if (!currentKey.isEmpty() && key == currentKey)
            remembered = item;
    }
    if (!keys.isEmpty())
        m_menu->addSeparator();

    const QList<Account*> accounts = m_accounts ? m_accounts() : QList<Account*>();
    for (Account* account : accounts) {
        if (!account || !account->supportsUpload() || account->blogs().isEmpty())
            continue;
        auto* submenu = new QMenu(menuText(account->title()), m_menu);
        m_submenus.append(submenu);
        QAction* accountItem = m_menu->addMenu(submenu);
        accountItem->setProperty(TitleProperty, account->title());
        accountItem->setCheckable(true);
        m_accountOf.insert(accountItem, account);
        for (const BlogPtr& blog : account->blogs()) {
            QAction* item = addTarget(submenu, blog->displayName(), count);
            m_blogOf.insert(item, blog.get());
            m_accountOf.insert(item, account);
            m_accountItemOf.insert(item, accountItem);
            if (currentBlog && blog.get() == currentBlog.data())
                remembered = item;
        }
    }
    // The same target is shown again; the selection keeps the destinations
    // it has (they may differ, and only a choice of the user changes them).
    if (remembered)
        show(remembered);
    else
        select(nullptr);
}

void AttachmentTargetMenu::uncheckAll()
{
    for (QAction* item : m_menu->actions()) {
        item->setChecked(false);
        if (item->menu()) {
            for (QAction* inner : item->menu()->actions())
                inner->setChecked(false);
        }
    }
}

void AttachmentTargetMenu::select(QAction* item)
{
    m_selected = item;
    if (!m_button)
        return;
    if (kindOf(item) == Kind::Account) {
        QString blog;
        for (QAction* inner : item->menu()->actions()) {
            if (inner->isChecked())
                blog = titleOf(inner);
        }
        m_button->setText(menuText(blog.isEmpty() ? titleOf(item) : blog));
    } else if (item) {
        m_button->setText(menuText(titleOf(item)));
    } else {
        m_button->setText(localized(Table, "No Upload Target"));
    }
}

void AttachmentTargetMenu::setUploadTitle(const QString& name)
{
    const QString title = uploadTitleFor(name);
    if (title == m_uploadTitle)
        return;
    m_uploadTitle = title;
    emit uploadTitleChanged(m_uploadTitle);
}

void AttachmentTargetMenu::show(QAction* item)
{
    uncheckAll();
    if (kindOf(item) == Kind::Blog) {
        QAction* accountItem = m_accountItemOf.value(item);
        accountItem->setChecked(true);
        item->setChecked(true);
        select(accountItem);
    } else {
        item->setChecked(true);
        select(item);
    }
    setUploadTitle(titleOf(item));
    emit canSpecifyUploadDirectoryChanged(canSpecifyUploadDirectory());
}

void AttachmentTargetMenu::choose(QAction* item)
{
    const Kind kind = kindOf(item);
    if (kind != Kind::Uploader && kind != Kind::Blog)
        return;
    emit choosing();
    if (kind == Kind::Uploader) {
        const QString key = m_uploaderKeys.value(item);
        for (const AttachmentPtr& attachment : selection()) {
            attachment->setAccountID(key);
            attachment->setBlogID(QString());
        }
    } else {
        const QPointer<Account> account = m_accountOf.value(item);
        const QPointer<Blog> blog = m_blogOf.value(item);
        if (account && blog) {
            for (const AttachmentPtr& attachment : selection()) {
                attachment->setAccountID(account->accountID());
                attachment->setBlogID(blog->uniqueID());
            }
        }
    }
    show(item);
}

void AttachmentTargetMenu::showSelection()
{
    const QList<AttachmentPtr> selected = selection();
    if (selected.isEmpty())
        return;
    const AttachmentPtr& first = selected.first();
    const QString accountID = first->accountID();
    const QString blogID = first->blogID();
    uncheckAll();

    if (!accountID.isEmpty() && m_uploaders.pluginForKey(accountID)) {
        for (auto it = m_uploaderKeys.cbegin(); it != m_uploaderKeys.cend(); ++it) {
            if (it.value() == accountID) {
                auto* item = const_cast<QAction*>(it.key());
                item->setChecked(true);
                select(item);
                break;
            }
        }
        // The title follows the selection for uploaders as for blogs.
        setUploadTitle(accountID);
        emit canSpecifyUploadDirectoryChanged(canSpecifyUploadDirectory());
        return;
    }
    if (accountID.isEmpty() || blogID.isEmpty()) {
        select(nullptr);
        setUploadTitle(QString());
        emit canSpecifyUploadDirectoryChanged(false);
        return;
    }
    for (QAction* item : std::as_const(m_targets)) {
        const QPointer<Account> account = m_accountOf.value(item);
        const QPointer<Blog> blog = m_blogOf.value(item);
        if (account && blog && account->accountID() == accountID && blog->uniqueID() == blogID) {
            QAction* accountItem = m_accountItemOf.value(item);
            accountItem->setChecked(true);
            item->setChecked(true);
            select(accountItem);
            setUploadTitle(titleOf(item));
            emit canSpecifyUploadDirectoryChanged(canSpecifyUploadDirectory());
            return;
        }
    }
    // Its blog is gone: the first uploader takes it, when there is one.
    const QStringList keys = m_uploaders.pluginKeys();
    QAction* uploader = nullptr;
    for (QAction* item : std::as_const(m_targets)) {
        if (kindOf(item) == Kind::Uploader && item->isEnabled()) {
            uploader = item;
            break;
        }
    }
    if (keys.isEmpty() || !uploader) {
        select(nullptr);
        setUploadTitle(QString());
        emit canSpecifyUploadDirectoryChanged(false);
        return;
    }
    const QString key = m_uploaderKeys.value(uploader);
    first->setAccountID(key);
    first->setBlogID(QString());
    uploader->setChecked(true);
    select(uploader);
    setUploadTitle(key);
    emit canSpecifyUploadDirectoryChanged(canSpecifyUploadDirectory());
}

bool AttachmentTargetMenu::canSpecifyUploadDirectory() const
{
    switch (kindOf(m_selected)) {
    case Kind::Uploader:
        if (PLUMETUploaderProtocol* plugin =
                m_uploaders.pluginForKey(m_uploaderKeys.value(m_selected)))
            return plugin->canSpecifyDestinationPath();
        return false;
    case Kind::Account:
        for (QAction* item : m_selected->menu()->actions()) {
            if (!item->isChecked())
                continue;
            const QPointer<Blog> blog = m_blogOf.value(item);
            return blog && blog->account() && blog->account()->canSpecifyUploadDirectory();
        }
        return false;
    default:
        return false;
    }
}

QString AttachmentTargetMenu::selectedUploaderKey() const
{
    return kindOf(m_selected) == Kind::Uploader ? m_uploaderKeys.value(m_selected) : QString();
}
