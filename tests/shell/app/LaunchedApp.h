#pragma once

#include "Account.h"
#include "AccountController.h"
#include "AccountList.h"
#include "AppControl.h"
#include "AppMenus.h"
#include "Blog.h"
#include "Draft.h"
#include "DraftController.h"
#include "Entry.h"
#include "NotesAccount.h"
#include "UserDefaults.h"

#include <QAction>
#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>

namespace plumet::test {

// The whole program as a user starts it, over one account with one blog
// ("Notes") holding one post edited in the HTML view ("By the river").
// Header only: the tests that use it link the program's library.
class LaunchedApp {
public:
    static constexpr const char* postBody = "<p>Walking by the river at dawn.</p>";
    // What seed() wrote.
    struct Seeded {
        AccountPtr account;
        EntryPtr post;
    };
    // Writes the account and the post (holding `body`), `more` given the
    // account to add to (another blog), then the account list; call once,
    // before the first launch.
    static bool seed(QString* error, const QString& body = QString::fromLatin1(postBody),
                     Seeded* seeded = nullptr,
                     const std::function<bool(Account&, QString*)>& more = {})
    {
        AppControl::initialize();
        UserDefaults& defaults = UserDefaults::sharedInstance();
        defaults.setValue(QStringLiteral("draft_option"), 1); // no new draft at start
        defaults.setValue(QStringLiteral("remember_open_drafts"), false);
        defaults.setValue(QStringLiteral("refresh_option"), false);
        AccountList accounts;
        const std::shared_ptr<Blog> blog = addNotesAccount(accounts);
        const AccountPtr account = accounts.accounts().constFirst();
        const EntryPtr entry = Entry::create();
        entry->setTitle(QStringLiteral("By the river"));
        entry->setBody(body);
        entry->setEditMode(Draft::SourceMode);
        blog->addEntry(entry);
        if (seeded)
            *seeded = {account, entry};
        return blog->save(*entry, error) && (!more || more(*account, error)) &&
               accounts.saveAccounts(AccountList::defaultPath(), error);
    }

    // Launches the program; false when its start did not finish.
    bool launch()
    {
        m_control = std::make_unique<AppControl>();
        m_control->setQuitFunction([this] { ++m_quits; });
        m_control->setRestartFunction([] { return true; });
        QSignalSpy finished(m_control.get(), &AppControl::launchFinished);
        m_control->applicationDidFinishLaunching();
        return QTest::qWaitFor([&] { return !finished.isEmpty(); }, 20000);
    }

    // Closes the drafts unsaved, then quits through the program's own road.
    void quit()
    {
        if (!m_control)
            return;
        DraftController& drafts = DraftController::sharedInstance();
        const QList<Draft*> open = drafts.listOfDrafts();
        for (Draft* draft : open)
            drafts.close(draft);
        const int quits = m_quits;
        m_control->menus()->action(QStringLiteral("quit"))->trigger();
        if (!QTest::qWaitFor([&] { return m_quits > quits; }, 20000))
            qWarning("the program did not ask to end");
        m_control->applicationWillTerminate();
        m_control.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    AppControl* control() const { return m_control.get(); }
    // How often the program asked to be ended.
    int quits() const { return m_quits; }
    QAction* action(const char* identifier) const
    {
        return m_control->menus()->action(QString::fromLatin1(identifier));
    }

    // The blog and its one post.
    static Blog* notes()
    {
        const QList<AccountPtr> accounts = AccountController::sharedInstance().accounts();
        if (accounts.isEmpty() || accounts.first()->blogs().isEmpty())
            return nullptr;
        return accounts.first()->blogs().first().get();
    }
    static EntryPtr post()
    {
        Blog* blog = notes();
        return blog && !blog->entries().isEmpty() ? blog->entries().first() : EntryPtr();
    }

private:
    std::unique_ptr<AppControl> m_control;
    int m_quits = 0;
};

// Types `keys` (xdotool's names: "alt+e", "ctrl+w", "Return") into the window
// that has the X focus, as the keyboard would; true when xdotool ran well.
inline bool pressKeys(const QString& keys)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"),
                  {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"), keys});
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Types the text, one key at a time.
inline bool typeText(const QString& text)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"),
                  {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace plumet::test
