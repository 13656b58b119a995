#include "Account.h"
#include "AccountList.h"
#include "Benchmark.h"
#include "Blog.h"
#include "BlogEntryStore.h"
#include "Entry.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryFile>
#include <QTest>

namespace {

// A server the benchmark starts for both programs, which says on its first
// line of output where it listens; stopped with the benchmark.
class Server {
public:
    Server(const QString& program, const QStringList& arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(10000))
            return;
        QByteArray said;
        while (!said.contains('\n') && m_process.waitForReadyRead(10000))
            said += m_process.readAllStandardOutput();
        m_said = QString::fromUtf8(said.trimmed());
    }
    ~Server()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    // Empty when it could not be started.
    QString said() const { return m_said; }

private:
    QProcess m_process;
    QString m_said;
};

// An X server of the benchmark's own, so that both programs paint real
// windows on the same display. Empty when Xvfb could not be started.
QString displayOf(const Server& xvfb)
{
    bool ok = false;
    const int number = xvfb.said().toInt(&ok);
    return ok ? QStringLiteral(":%1").arg(number) : QString();
}

// The shared objects a running process has mapped, told by their code
// segments: the program's own file and every library it loaded, plug-ins
// included.
QSet<QByteArray> mappedObjects(qint64 pid)
{
    QSet<QByteArray> files;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // "address perms offset device inode path"
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1].contains('x') && fields[5].startsWith('/'))
            files.insert(fields[5]);
    }
    return files;
}

} // namespace

// Start-up with a big blog (10,000 posts, and a second account with a small
// one): from starting plumet to the first paint of its entries list showing
// the big blog, against the least a Qt program does to show the same rows (a
// QMainWindow holding a QTreeView over a QStandardItemModel, StartupAnchor.cpp,
// reading them from a file), each started as a process of its own on one Xvfb
// display, taking turns, and timed from its start to the line it says at
// that paint.
class bench_Startup : public QObject {
    Q_OBJECT
private slots:
    void startup10k();
};

void bench_Startup::startup10k()
{
    constexpr int posts = 10000;
    QRandomGenerator random(20261210);
    AccountList accounts;
    QByteArray rows;
    for (int a = 0; a < 2; ++a) {
        auto account = Account::create();
        account->setTitle(QStringLiteral("Account %1").arg(a + 1));
        auto blog = std::make_shared<Blog>();
        blog->setUniqueID(QStringLiteral("%1").arg(a));
        blog->setTitle(QStringLiteral("Blog %1").arg(a + 1));
        account->addBlog(blog);
        QList<EntryPtr> entries;
        for (int i = 0, count = a == 0 ? posts : 100; i < count; ++i) {
            auto entry = Entry::create();
            entry->setTitle(QStringLiteral("Post %1").arg(i));
            QString body;
            for (int p = 0, n = 2 + random.bounded(6); p < n; ++p)
                body += QStringLiteral("<p>%1</p>\n").arg(QString(60 + random.bounded(400), u'x'));
            entry->setBody(body);
            const QDateTime date = QDateTime::currentDateTime().addSecs(-3600 * i);
            entry->setEntryDate(date);
            entry->setPermaLink(QStringLiteral("https://blog.test/%1/%2/").arg(a).arg(i));
            entry->setFlag(0);
            entries << entry;
            if (a == 0)
                rows += entry->title().toUtf8() + '\t' +
                        QLocale().toString(date, QLocale::ShortFormat).toUtf8() + '\n';
        }
        blog->setEntries(entries);
        QVERIFY(blog->save());
        QVERIFY(blog->store().flush());
        accounts.insertAccount(account, -1);
    }
    QVERIFY(accounts.saveAccounts(AccountList::defaultPath()));
    // The big blog's row: row 0 (the first account) is never restored.
    UserDefaults::sharedInstance().setValue(QStringLiteral("last_sel_acct"), 1);
    QTemporaryFile rowsFile;
    QVERIFY(rowsFile.open());
    QCOMPARE(rowsFile.write(rows), rows.size());
    rowsFile.close();

    const Server xvfb(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    const QString display = displayOf(xvfb);
    if (display.isEmpty())
        QSKIP("startup_10k skipped: Xvfb could not be started");
    // A session bus of its own too, as every desktop session has one: without
    // it each start would have D-Bus launch a bus first. It starts no service
    // by activation.
    const Server bus(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                      QStringLiteral("--config-file=" PLUMET_SESSION_BUS_CONFIG)});
    if (bus.said().isEmpty())
        QSKIP("startup_10k skipped: dbus-daemon could not be started");

    // The libraries each side had loaded by its first paint (the last run's).
    QSet<QByteArray> oursLibraries;
    QSet<QByteArray> anchorLibraries;
    // Started as the user starts it, with the factory settings: the
    // "Untitled" draft that "draft_option" 0 opens is part of the start-up.
    const auto run = [&](const QString& program, const QStringList& arguments, bool plumet) {
        // Drafts left open at a quit would be opened again instead of the new one.
        if (plumet)
            UserDefaults::sharedInstance().remove(QStringLiteral("open_drafts"));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.said());
        if (plumet)
            environment.insert(QStringLiteral("PLUMET_STARTUP_REPORT"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        process.start(program, arguments);
        // The time is taken when the line arrives, not when the program ends.
        QByteArray said;
        double ms = -1;
        while (ms < 0 && process.waitForReadyRead(60000)) {
            said += process.readAllStandardOutput();
            if (said.contains('\n'))
                ms = timer.nsecsElapsed() / 1e6;
        }
        (plumet ? oursLibraries : anchorLibraries) = mappedObjects(process.processId());
        process.kill();
        process.waitForFinished(10000);
        const QList<QByteArray> words = said.trimmed().split(' ');
        // The big blog's posts (and the new draft's row, when it has one).
        if (ms < 0 || words.size() < 2 || words[0] != "listed" || words[1].toInt() < posts)
            qFatal("%s said \"%s\"", qPrintable(program), said.constData());
        return ms;
    };
    const auto ours = [&] { return run(QStringLiteral(PLUMET_BINARY), {}, true); };
    const auto anchor = [&] {
        return run(QStringLiteral(PLUMET_STARTUP_ANCHOR), {rowsFile.fileName()}, false);
    };
    // Warm the file cache (and the programs' libraries) for both sides alike.
    anchor();
    ours();
    const auto comparison = plumet::test::interleaved(7, ours, anchor);
    plumet::test::printComparison(
        "startup_10k",
        QStringLiteral("a QMainWindow with a QTreeView over a QStandardItemModel of the same "
                       "10,000 rows, from its start to the list's first paint; ours: plumet "
                       "with the factory settings (the new draft included), from its start to "
                       "the first paint of its entries list; both on an X display and a "
                       "session bus of the benchmark's own"),
        comparison,
        QStringLiteral(" libs=%1 anchor_libs=%2")
            .arg(oursLibraries.size())
            .arg(anchorLibraries.size()));
    // What only some windows and files need is loaded when first needed: the
    // web engine, libav, libheif, libsecret.
    for (const QByteArray& file : std::as_const(oursLibraries)) {
        for (const char* later : {"libQt6WebEngineCore", "libavformat", "libheif", "libsecret"})
            QVERIFY2(!file.contains(later),
                     qPrintable(QStringLiteral("%1 was loaded before the list's first paint")
                                    .arg(QString::fromLocal8Bit(file))));
    }
    const double ratio = comparison.ours.median() / comparison.anchor.median();
    QVERIFY2(comparison.ours.median() < 1000,
             qPrintable(QStringLiteral("start-up took %1 ms").arg(comparison.ours.median())));
    QVERIFY2(
        ratio <= 1.5,
        qPrintable(
            QStringLiteral("start-up took %1 x the minimal program (goal: 1.5 x)").arg(ratio)));
}

QTEST_GUILESS_MAIN(bench_Startup)
#include "bench_startup.moc"
