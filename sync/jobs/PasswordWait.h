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
// One wait at a time; it ends exactly once through `done`, unless stopped.
class PasswordWait : public QObject {
    Q_OBJECT
public:
    enum class End {
        Ready,     // the passwords are there: the road may send them
        Failed,    // `failure` says why (the keyring's words, or its silence)
        Cancelled, // the user cancelled the login sheet
    };
    using Done = std::function<void(End end, const QString& failure)>;
    // The row's sub-status while the wait lasts; empty once it has ended.
    using Notice = std::function<void(const QString& text)>;

    static constexpr qint64 NoticeDelayMs = 3000;
    static constexpr qint64 GiveUpDelayMs = 60000;

    explicit PasswordWait(QObject* parent = nullptr);
    ~PasswordWait() override;

    // Waits for `account`'s passwords. `done` is called at once when there is
    // nothing to wait for (no account, or its passwords read and present).
    void begin(Account* account, Notice notice, Done done);
    // Ends the wait without a word: `done` is not called.
    void stop();
    bool isWaiting() const { return static_cast<bool>(m_done); }

    // The clock the delays run on; the system's unless a test sets one (null
    // restores it).
    static void setClock(Clock* clock);

    static QString waitingNotice();
    static QString noAnswerMessage();

private:
    void read(const Account::PasswordsRead& result);
    void askForPassword();
    void end(End end, const QString& failure = QString());

    QPointer<Account> m_account;
    QMetaObject::Connection m_accountGone;
    Notice m_notice;
    Done m_done;
    bool m_reading = false; // the keyring has not answered yet
    bool m_noticeShown = false;
    quint64 m_round = 0; // a later answer to an ended round is not heard
    std::unique_ptr<Clock::Timer> m_noticeTimer;
    std::unique_ptr<Clock::Timer> m_giveUpTimer;
};
