#pragma once

#include "Account.h"
#include "Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

// Holds a road back until its account's passwords are read from the keyring,
// so that no request goes out with a password the keyring has not given yet.
// A password the keyring does not hold is asked of the user on the login
// sheet and kept for the account; it is never sent empty. While the keyring
// keeps silent the road's row says so after NoticeDelayMs, and the wait gives
// up after GiveUpDelayMs.
//
// One wait at a time; it ends exactly once through one of its ends, unless stopped.
class PasswordWait : public QObject {
    Q_OBJECT
public:
    // How the wait ends: exactly one of them is called.
    struct Ends {
        std::function<void()> ready;                        // the road may send them
        std::function<void(const QString& failure)> failed; // the keyring's words, or its silence
        std::function<void()> cancelled;                    // the login sheet was cancelled
    };
    // The row's sub-status while the wait lasts; empty once it has ended.
    using Notice = std::function<void(const QString& text)>;

    static constexpr qint64 NoticeDelayMs = 3000;
    static constexpr qint64 GiveUpDelayMs = 60000;

    explicit PasswordWait(QObject* parent = nullptr);
    ~PasswordWait() override;

    // Waits for `account`'s passwords; `ends.ready` is called at once when
    // there is nothing to wait for (no account, or its passwords read and present).
    void begin(Account* account, Notice notice, Ends ends);
    // Ends the wait without a word: none of its ends is called.
    void stop();
    bool isWaiting() const { return m_waiting; }

    // The clock the delays run on; the system's unless a test sets one (null
    // restores it).
    static void setClock(Clock* clock);

    static QString waitingNotice();
    static QString noAnswerMessage();

private:
    enum class End { Ready, Failed, Cancelled };
    void read(const Account::PasswordsRead& result);
    void askForPassword();
    void end(End end, const QString& failure = QString());

    QPointer<Account> m_account;
    QMetaObject::Connection m_accountGone;
    Notice m_notice;
    Ends m_ends;
    bool m_waiting = false;
    bool m_reading = false; // the keyring has not answered yet
    bool m_noticeShown = false;
    quint64 m_round = 0; // a later answer to an ended round is not heard
    std::unique_ptr<Clock::Timer> m_noticeTimer;
    std::unique_ptr<Clock::Timer> m_giveUpTimer;
};
