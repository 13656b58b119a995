#include "OutsideDraftQueue.h"

#include "Account.h"
#include "AccountList.h"
#include "AlertBox.h"
#include "Blog.h"
#include "BlogChooser.h"
#include "DraftRegistry.h"
#include "Entry.h"
#include "Localization.h"
#include "NewDraft.h"

#include <QMessageBox>
#include <QTimer>

OutsideDraftQueue::OutsideDraftQueue(AccountList& accounts, QWidget* window,
                                     std::function<Blog*()> preselected)
    : QObject(window), m_accounts(accounts), m_window(window), m_preselected(std::move(preselected))
{
    connect(&m_accounts, &AccountList::accountsChanged, this, [this] {
        watchAccounts();
        askNext();
    });
    watchAccounts();
}

OutsideDraftQueue::~OutsideDraftQueue()
{
    if (m_chooser)
        delete m_chooser.data();
    if (m_notice)
        delete m_notice.data();
}

void OutsideDraftQueue::add(Request request)
{
    m_requests.append(std::move(request));
    if (m_chooser)
        m_chooser->setWaiting(m_requests.size() - 1);
    askNext();
}

BlogChooser* OutsideDraftQueue::chooser() const
{
    return m_chooser;
}

QMessageBox* OutsideDraftQueue::noBlogNotice() const
{
    return m_notice;
}

bool OutsideDraftQueue::hasBlog() const
{
    for (const AccountPtr& account : m_accounts.accounts()) {
        if (!account->blogs().isEmpty())
            return true;
    }
    return false;
}

// A refresh or the wizard gives an account its blogs after it is listed.
void OutsideDraftQueue::watchAccounts()
{
    for (const QMetaObject::Connection& watch : std::as_const(m_accountWatches))
        disconnect(watch);
    m_accountWatches.clear();
    for (const AccountPtr& account : m_accounts.accounts()) {
        m_accountWatches.append(
            connect(account.get(), &Account::valueChanged, this, [this](const QString& key) {
                if (key == QLatin1String("blogs"))
                    askNext();
            }));
    }
}

void OutsideDraftQueue::askNext()
{
    if (m_chooser || m_requests.isEmpty() || !DraftRegistry::available())
        return;
    if (!hasBlog()) {
        showNoBlogNotice();
        return;
    }
    m_noticeShown = false;
    if (m_notice)
        m_notice->close();
    Blog* preselected = m_preselected ? m_preselected() : nullptr;
    m_chooser = new BlogChooser(m_accounts, preselected, m_window);
    m_chooser->setAttribute(Qt::WA_DeleteOnClose);
    m_chooser->setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    m_chooser->setWaiting(m_requests.size() - 1);
    m_chooser->setTrackback(m_requests.first().trackback);
    BlogChooser* chooser = m_chooser;
    connect(chooser, &QDialog::finished, this, [this, chooser](int code) {
        const bool accepted = code == QDialog::Accepted;
        answered(accepted ? chooser->chosenBlog() : nullptr, chooser->sendsTrackback());
    });
    m_chooser->open();
}

void OutsideDraftQueue::showNoBlogNotice()
{
    if (m_noticeShown)
        return;
    m_noticeShown = true;
    auto* notice = new AlertBox(QMessageBox::Information, localized("BlogController", "New Post"),
                                localized("BlogController",
                                          "There is no blog to post to yet. Add an account, and "
                                          "the post will wait for it."),
                                QMessageBox::Ok, m_window);
    notice->setObjectName(QStringLiteral("noBlogNotice"));
    // The accounts window must stay usable behind it.
    notice->setWindowModality(Qt::NonModal);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    m_notice = notice;
    notice->show();
}

void OutsideDraftQueue::answered(Blog* blog, bool trackback)
{
    m_chooser = nullptr;
    if (m_requests.isEmpty())
        return;
    const Request request = m_requests.takeFirst();
    DraftRegistry* drafts = DraftRegistry::sharedInstance();
    if (blog && drafts) {
        if (const EntryPtr entry = request.make(*blog, trackback)) {
            entry->setFlag(NewDraft::flagFor(blog->publishOption(), false));
            blog->addEntry(entry);
            entry->setIsNew(true);
            drafts->openDrafts({entry.get()});
        }
    }
    // The next chooser once this one has gone and the draft is in front.
    QTimer::singleShot(0, this, &OutsideDraftQueue::askNext);
}
