#pragma once

#include "ModelTypes.h"

#include <QHash>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class Account;
class Blog;
class QAction;

class QToolButton;
class QWidget;
class UploaderManager;

// The upload target of the attachments window's selection: a pull-down on a
// tool button listing the uploader plug-ins first, then, after a separator,
// each account that takes uploads and has blogs, with its blogs in a
// submenu; an uploader that says it cannot be used is listed disabled, with
// its reason. Uploader and blog items share one count for their shortcuts:
// Ctrl+1 to Ctrl+9 for the first nine, none after. Choosing an item gives
// every selected attachment that destination; selecting attachments shows
// the first one's destination. An attachment whose blog is gone moves to the
// first usable uploader (and stays as it is when there is none).
class AttachmentTargetMenu : public QObject {
    Q_OBJECT
public:
    using AccountsSource = std::function<QList<Account*>()>;
    using SelectionSource = std::function<QList<AttachmentPtr>()>;

    // The items' shortcuts work anywhere in `shortcutHost`'s window.
    AttachmentTargetMenu(UploaderManager& uploaders, AccountsSource accounts, QToolButton* button,
                         QWidget* shortcutHost);
    ~AttachmentTargetMenu() override;

    void setSelectionSource(SelectionSource source) { m_selection = std::move(source); }

    QMenu* menu() const { return m_menu; }
    // The top-level items: uploaders, the separator, accounts (their
    // submenus' items are the blogs).
    QList<QAction*> items() const;
    // The items a target is chosen with (uploaders and blogs), in menu order.
    QList<QAction*> targetItems() const;
    QAction* selectedItem() const { return m_selected; }
    // The title a target item was made with (its text without mnemonics).
    static QString titleOf(const QAction* item);

    // Builds the items anew from the uploaders and accounts, showing the
    // target shown before when it is still listed (the attachments keep
    // theirs).
    void rebuild();
    // The user picks a target item: the selection goes there.
    void choose(QAction* item);
    // The selection changed: shows the first selected attachment's target.
    void showSelection();

    // "Upload to “name”", or empty when no target is shown.
    QString uploadTitle() const { return m_uploadTitle; }
    static QString uploadTitleFor(const QString& name);
    // Whether the target shown takes a folder to upload into.
    bool canSpecifyUploadDirectory() const;
    // The uploader key of the item shown, or empty when it is no uploader.
    QString selectedUploaderKey() const;

signals:
    void uploadTitleChanged(const QString& title);
    void canSpecifyUploadDirectoryChanged(bool can);
    // A target is about to be chosen: the uploader's settings go away.
    void choosing();

private:
    enum class Kind { None, Uploader, Account, Blog };
    Kind kindOf(const QAction* item) const;
    QAction* addTarget(QMenu* menu, const QString& title, int& count);
    // Checks the item (and its account) and shows its title, changing no attachment.
    void show(QAction* item);
    void select(QAction* item);
    void uncheckAll();
    void setUploadTitle(const QString& name);
    void clearItems();
    QList<AttachmentPtr> selection() const;

    UploaderManager& m_uploaders;
    AccountsSource m_accounts;
    SelectionSource m_selection;
    QPointer<QToolButton> m_button;
    QPointer<QWidget> m_shortcutHost;
    QPointer<QMenu> m_menu;
    QList<QMenu*> m_submenus;
    QList<QAction*> m_targets;
    QHash<const QAction*, QString> m_uploaderKeys;
    QHash<const QAction*, QPointer<Account>> m_accountOf;
    QHash<const QAction*, QPointer<Blog>> m_blogOf;
    QHash<const QAction*, QAction*> m_accountItemOf;
    QPointer<QAction> m_selected;
    QString m_uploadTitle;
};
