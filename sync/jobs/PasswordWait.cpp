#include "PasswordWait.h"

#include "Account.h"
#include "AuthPrompter.h"
#include "Localization.h"

namespace {

Clock* s_clock = nullptr;

Clock& waitClock()
{
    return s_clock ? *s_clock : Clock::system();
}

QString accountText(const char* text)
{
    return localized("Account", text);
}

// The keyring's own words: the road ends with them.
QString keyringFailure(const QString& words)
{
    return accountText("The keyring could not read the password: %1").arg(words);
}

// A login the keyring has no password for: a blog password is never sent empty.
bool lacksPassword(const Account& account)
{
    return !account.url().isEmpty() && !account.username().isEmpty() &&
           account.password().isEmpty() && !account.holdsPasswords();
}

} // namespace

PasswordWait::PasswordWait(QObject* parent) : QObject(parent) {}

PasswordWait::~PasswordWait() = default;

void PasswordWait::setClock(Clock* clock)
{
    s_clock = clock;
}

QString PasswordWait::waitingNotice()
{
    return accountText("Waiting for the keyring (the password store) to answer\u2026");
}

QString PasswordWait::noAnswerMessage()
{
    return accountText("The keyring did not answer, so the password could not be read.");
}

void PasswordWait::begin(Account* account, Notice notice, Ends ends)
{
    stop();
    m_notice = std::move(notice);
    m_ends = std::move(ends);
    m_waiting = true;
    if (!account) {
        end(End::Ready);
        return;
    }
    m_account = account;
    const quint64 round = m_round;
    // An account deleted meanwhile answers nothing more: the road has nothing to send.
    m_accountGone = connect(account, &QObject::destroyed, this, [this, round] {
        if (round == m_round && isWaiting())
            end(End::Cancelled);
    });
    m_reading = true;
    account->readPasswords(this, [this, round](const Account::PasswordsRead& result) {
        if (round == m_round && m_reading)
            read(result);
    });
    if (round != m_round || !m_reading)
        return; // answered at once
    // Still with the keyring: say so if it takes long, and give up if it never answers.
    m_noticeTimer = waitClock().singleShot(NoticeDelayMs, [this] {
        m_noticeTimer.reset();
        m_noticeShown = true;
        if (m_notice)
            m_notice(waitingNotice());
    });
    m_giveUpTimer = waitClock().singleShot(GiveUpDelayMs, [this] {
        m_giveUpTimer.reset();
        end(End::Failed, noAnswerMessage());
    });
}

void PasswordWait::stop()
{
    ++m_round;
    disconnect(m_accountGone);
    m_noticeTimer.reset();
    m_giveUpTimer.reset();
    m_waiting = false;
    m_ends = {};
    m_notice = {};
    m_noticeShown = false;
    m_reading = false;
    m_account = nullptr;
}

void PasswordWait::read(const Account::PasswordsRead& result)
{
    m_reading = false;
    m_noticeTimer.reset();
    m_giveUpTimer.reset();
    if (!result.read) {
        end(End::Failed, result.noAnswer ? noAnswerMessage() : keyringFailure(result.failure));
        return;
    }
    if (m_account && lacksPassword(*m_account)) {
        askForPassword();
        return;
    }
    end(End::Ready);
}

void PasswordWait::askForPassword()
{
    AuthPrompter* prompter = AuthPrompter::sharedInstance();
    if (!prompter) {
        end(End::Cancelled);
        return;
    }
    // The keyring has answered: the row no longer waits for it.
    if (std::exchange(m_noticeShown, false) && m_notice)
        m_notice(QString());
    const quint64 round = m_round;
    const QPointer<PasswordWait> self(this);
    prompter->ask(AuthPrompter::captionFor(m_account->url()), m_account->username(),
                  [self, round](const AuthPrompter::Answer& answer) {
                      if (!self || self->m_round != round || !self->isWaiting())
                          return;
                      Account* account = self->m_account;
                      if (!answer.accepted || !account) {
                          self->end(End::Cancelled);
                          return;
                      }
                      if (answer.password.isEmpty()) {
                          self->end(
                              End::Failed,
                              accountText("Username and password must be set for this account!"));
                          return;
                      }
                      if (!answer.username.isEmpty() && answer.username != account->username())
                          account->setUsername(answer.username);
                      // Kept in the keyring for the account, as the account sheet would.
                      account->setPassword(answer.password);
                      self->end(End::Ready);
                  });
}

void PasswordWait::end(End end, const QString& failure)
{
    m_noticeTimer.reset();
    m_giveUpTimer.reset();
    const Notice notice = std::exchange(m_notice, {});
    if (std::exchange(m_noticeShown, false) && notice)
        notice(QString());
    const Ends ends = std::exchange(m_ends, {});
    disconnect(m_accountGone);
    m_waiting = false;
    m_reading = false;
    m_account = nullptr;
    ++m_round;
    switch (end) {
    case End::Ready:
        if (ends.ready)
            ends.ready();
        break;
    case End::Failed:
        if (ends.failed)
            ends.failed(failure);
        break;
    case End::Cancelled:
        if (ends.cancelled)
            ends.cancelled();
        break;
    }
}
