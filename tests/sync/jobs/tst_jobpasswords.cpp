#include "Account.h"
#include "Job.h"
#include "KeyChain.h"
#include "TestSecretService.h"

#include <QScopeGuard>
#include <QTest>
#include <QTimer>

// A job of an account whose passwords are not read yet asks the keyring
// first, and waits for its answer without holding the event loop.

namespace {

class RecordingJob : public Job {
    Q_OBJECT
public:
    using Job::Job;
    int starts = 0;
    QString passwordAtStart;
    Account* account = nullptr;

    void waitForPasswordsOf(Account* of)
    {
        account = of;
        setPasswordsOf(of);
    }

protected:
    void doStart() override
    {
        ++starts;
        passwordAtStart = account->password();
        succeed();
    }
    void doCancel() override {}
};

} // namespace

class tst_JobPasswords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aJobWaitsForALateKeyringWhileTheLoopTurns();
    void aJobCancelledWhileWaitingNeverStarts();

private:
    std::shared_ptr<Account> storedAccount(const QString& address, const QString& password);

    plumet::test::TestKeyring m_keyring;
};

void tst_JobPasswords::initTestCase()
{
    QString error;
    QVERIFY2(m_keyring.start(&error), qPrintable(error));
}

// An account read from the list: its password is in the keyring, not yet read.
std::shared_ptr<Account> tst_JobPasswords::storedAccount(const QString& address,
                                                         const QString& password)
{
    auto account = Account::create();
    account->setUrl(address);
    account->setUsername(QStringLiteral("writer"));
    if (!KeyChain::sharedInstance().setGenericPassword(
            password, KeyChain::serviceForAddress(account->url()), QStringLiteral("writer")))
        return nullptr;
    return account;
}

void tst_JobPasswords::aJobWaitsForALateKeyringWhileTheLoopTurns()
{
    const auto account =
        storedAccount(QStringLiteral("https://late.test/xmlrpc.php"), QStringLiteral("s3cret"));
    QVERIFY(account);
    QVERIFY(!account->passwordsLoaded());

    // The keyring answers late, as one waiting for its unlock prompt.
    QVERIFY(m_keyring.pause());
    auto resume = qScopeGuard([this] { m_keyring.resume(); });
    RecordingJob job;
    job.setAutoDelete(false);
    job.waitForPasswordsOf(account.get());
    job.start();
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start(0);
    // The loop turns, the windows would paint; the job waits for the answer.
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 50, 15000);
    QCOMPARE(job.state(), Job::State::Waiting);
    QCOMPARE(job.starts, 0);
    QCOMPARE(KeyChain::sharedInstance().pendingCalls(), 1);

    // The answer comes: the job starts with the password read.
    QVERIFY(m_keyring.resume());
    resume.dismiss();
    QTRY_COMPARE_WITH_TIMEOUT(job.starts, 1, 15000);
    QCOMPARE(job.passwordAtStart, QStringLiteral("s3cret"));
    QCOMPARE(job.state(), Job::State::Finished);
    QVERIFY(account->passwordsLoaded());
}

void tst_JobPasswords::aJobCancelledWhileWaitingNeverStarts()
{
    const auto account =
        storedAccount(QStringLiteral("https://cancelled.test/xmlrpc.php"), QStringLiteral("p"));
    QVERIFY(account);
    QVERIFY(m_keyring.pause());
    auto resume = qScopeGuard([this] { m_keyring.resume(); });
    RecordingJob job;
    job.setAutoDelete(false);
    job.waitForPasswordsOf(account.get());
    job.start();
    QTRY_COMPARE_WITH_TIMEOUT(KeyChain::sharedInstance().pendingCalls(), 1, 15000);
    job.cancel();
    QCOMPARE(job.state(), Job::State::Cancelled);

    QVERIFY(m_keyring.resume());
    resume.dismiss();
    QTRY_COMPARE_WITH_TIMEOUT(KeyChain::sharedInstance().pendingCalls(), 0, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(account->passwordsLoaded(), 15000);
    QCOMPARE(job.starts, 0);
}

PLUMET_SECRET_SERVICE_TEST_MAIN(tst_JobPasswords)

#include "tst_jobpasswords.moc"
