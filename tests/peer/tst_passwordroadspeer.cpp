#include "AccountList.h"
#include "Blog.h"
#include "Entry.h"
#include "KeyChain.h"
#include "RoadStarts.h"
#include "SupportFolder.h"
#include "TestSecretService.h"
#include "WordPressServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The program restarted (a fresh process that reads its accounts from the
// support folder, the password in the keyring and not yet read) and each road
// that logs in started the moment it is up, against WordPress: the road sends
// the keyring's password, never an empty one, and the server takes it, also
// when the keyring answers only after five seconds.
using namespace plumet::test;

namespace {

constexpr int ChildLimitMs = 120000;
constexpr int KeyringDelayMs = 5000;

} // namespace

class tst_PasswordRoadsPeer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void firstRoadAfterARestart_data();
    void firstRoadAfterARestart();

private:
    // The support folder as the program left it: one WordPress account with
    // its blog and, for `road`, the post it works on; the password in the
    // keyring only. Answers the post's title.
    QString leaveSupportFolder(const QString& road);
    QString php(const QString& code);

    TestKeyring m_keyring;
    WordPressServer* m_wordpress = nullptr;
    QTemporaryDir m_files;
    QString m_uploadFile;
    QString m_postId; // the post a delete removes
    int m_runs = 0;
};

void tst_PasswordRoadsPeer::initTestCase()
{
    QString error;
    QVERIFY2(m_keyring.start(&error), qPrintable(error));
    QVERIFY(m_files.isValid());
    m_wordpress = new WordPressServer(this);
    QVERIFY2(m_wordpress->start(), qPrintable(m_wordpress->problem()));
    m_uploadFile = m_files.filePath(QStringLiteral("notes.txt"));
    QFile file(m_uploadFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("Notes for after the restart.\n") > 0);
}

QString tst_PasswordRoadsPeer::php(const QString& code)
{
    QString output;
    if (!m_wordpress->runInWordPress(code, &output))
        qWarning("%s", qPrintable(m_wordpress->problem()));
    return output.trimmed();
}

QString tst_PasswordRoadsPeer::leaveSupportFolder(const QString& road)
{
    const QString folder = cutils::applicationSupportFolder();
    // Only ever the test's own home in the build tree.
    if (!folder.contains(QLatin1String("/test-home/")))
        return {};
    QDir(folder).removeRecursively();

    auto account = Account::create();
    account->setTitle(QStringLiteral("Peer"));
    account->setPluginKey(QStringLiteral("Wordpress"));
    account->setUrl(m_wordpress->xmlrpcUrl().toString());
    account->setUsername(m_wordpress->username());
    auto blog = std::make_shared<Blog>();
    blog->setUniqueID(QStringLiteral("1"));
    blog->setTitle(m_wordpress->blogTitle());
    blog->setUrl(m_wordpress->siteUrl().toString());
    account->addBlog(blog);

    const QString title = QStringLiteral("After the restart %1").arg(++m_runs);
    if (road == QLatin1String("publish") || road == QLatin1String("delete")) {
        auto entry = Entry::create();
        entry->setTitle(title);
        entry->setBody(QStringLiteral("<p>Written before the restart.</p>"));
        if (road == QLatin1String("delete")) {
            m_postId = php(QStringLiteral("echo wp_insert_post(['post_title' => '%1', "
                                          "'post_status' => 'publish']);")
                               .arg(title));
            entry->setUniqueID(m_postId);
            entry->setFlag(0);
        }
        blog->addEntry(entry);
    }
    AccountList accounts;
    accounts.insertAccount(account, -1);
    QString error;
    if (!accounts.saveAccounts(AccountList::defaultPath(), &error) ||
        !accounts.saveEntries(&error) || !accounts.flushEntries(&error)) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    // As the account sheet left it: in the keyring, and nowhere else.
    if (!KeyChain::sharedInstance().setGenericPassword(m_wordpress->password(),
                                                       KeyChain::serviceForAddress(account->url()),
                                                       m_wordpress->username(), &error)) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    return title;
}

void tst_PasswordRoadsPeer::firstRoadAfterARestart_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("keyringLate");
    for (const QString& road : loginRoads()) {
        QTest::addRow("%s", qPrintable(road)) << road << false;
        QTest::addRow("%s, keyring late", qPrintable(road)) << road << true;
    }
}

void tst_PasswordRoadsPeer::firstRoadAfterARestart()
{
    QFETCH(QString, road);
    QFETCH(bool, keyringLate);
    const QString title = leaveSupportFolder(road);
    QVERIFY(!title.isEmpty());

    const auto attachments = [this] {
        return php(QStringLiteral("echo count(get_posts(['post_type' => 'attachment', "
                                  "'post_status' => 'any', 'numberposts' => -1]));"))
            .toInt();
    };
    const int attachmentsBefore = attachments();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PLUMET_UPLOAD_FILE"), m_uploadFile);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // As a keyring still waiting for its unlock prompt when the program starts.
    QTimer keyringAnswers;
    keyringAnswers.setSingleShot(true);
    keyringAnswers.setTimerType(Qt::PreciseTimer);
    connect(&keyringAnswers, &QTimer::timeout, this, [this] { m_keyring.resume(); });
    // However the row ends, the keyring goes on for the next one.
    const auto goOn = qScopeGuard([this] { m_keyring.resume(); });
    if (keyringLate) {
        QVERIFY(m_keyring.pause());
        keyringAnswers.start(KeyringDelayMs);
    }
    QElapsedTimer clock;
    clock.start();
    child.start(QStringLiteral(PLUMET_ROADS_CHILD), {road});
    QVERIFY(child.waitForStarted());
    const bool ended =
        QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, ChildLimitMs);
    const QString output = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(ended, qPrintable(output));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(output + m_wordpress->logs()));
    QVERIFY2(m_keyring.resume(), "the test's keyring daemon has ended");
    QVERIFY2(output.contains(road + QStringLiteral(" ok")), qPrintable(output));
    if (keyringLate) // it waited for the keyring, and went on when it answered
        QVERIFY2(clock.elapsed() >= KeyringDelayMs, qPrintable(QString::number(clock.elapsed())));

    // What the server did with it.
    if (road == QLatin1String("publish")) {
        QCOMPARE(php(QStringLiteral("echo count(get_posts(['title' => '%1', 'post_status' => "
                                    "'any']));")
                         .arg(title)),
                 QStringLiteral("1"));
    } else if (road == QLatin1String("delete")) {
        const QString status =
            php(QStringLiteral("echo get_post_status(%1) ?: 'gone';").arg(m_postId));
        QVERIFY2(status == QLatin1String("trash") || status == QLatin1String("gone"),
                 qPrintable(status));
    } else if (road == QLatin1String("upload")) {
        QCOMPARE(attachments(), attachmentsBefore + 1);
    }
}

PLUMET_SECRET_SERVICE_TEST_MAIN(tst_PasswordRoadsPeer)

#include "tst_passwordroadspeer.moc"
