#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Every run of a test has a fresh home of its own, gone when the test passes
// and kept when it fails.
class tst_TestHome : public QObject {
    Q_OBJECT
private slots:
    void passingRunLeavesNothing();
    void failingRunKeepsItsHome();
    void runsAtOnceNeverShare();
    void thisTestsOwnHome();
};

namespace {

struct Run {
    int status = -1;
    QString out;
    QString err;
};

QProcess* startRunner(const QString& parent, const QString& script)
{
    auto* process = new QProcess;
    process->start(QStringLiteral("sh"),
                   {QStringLiteral(PLUMET_TEST_HOME_RUNNER), parent, QStringLiteral("tst_sample"),
                    QStringLiteral("sh"), QStringLiteral("-c"), script});
    return process;
}

Run finish(QProcess* process)
{
    Run run;
    if (!process->waitForFinished(30000) || process->exitStatus() != QProcess::NormalExit)
        qWarning("the runner did not end: %s", qPrintable(process->errorString()));
    else
        run.status = process->exitCode();
    run.out = QString::fromLocal8Bit(process->readAllStandardOutput()).trimmed();
    run.err = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
    delete process;
    return run;
}

// The folders the command saw, one line each, and what its home held at the start.
const char* const Report =
    "echo \"$HOME\"; echo \"$XDG_DATA_HOME\"; echo \"$XDG_CONFIG_HOME\"; "
    "echo \"$XDG_CACHE_HOME\"; echo \"$XDG_RUNTIME_DIR\"; "
    "stat -c %a \"$XDG_RUNTIME_DIR\"; ls -A \"$HOME\" | tr '\\n' ' '; echo; ";

} // namespace

void tst_TestHome::passingRunLeavesNothing()
{
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    const Run run = finish(startRunner(
        parent.path(), QString::fromLatin1(Report) +
                           "mkdir -p \"$XDG_DATA_HOME/plumet3\" && echo x > \"$HOME/left\" && "
                           "chmod 500 \"$XDG_DATA_HOME/plumet3\""));
    QCOMPARE(run.status, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 7);
    const QString home = lines[0];
    QVERIFY2(QRegularExpression(QStringLiteral("^%1/tst_sample\\.[A-Za-z0-9]{6}$")
                                    .arg(QRegularExpression::escape(parent.path())))
                 .match(home)
                 .hasMatch(),
             qPrintable(home));
    QCOMPARE(lines.mid(1, 4),
             QStringList({home + "/data", home + "/config", home + "/cache", home + "/runtime"}));
    QCOMPARE(lines[5], QStringLiteral("700"));
    QCOMPARE(lines[6].trimmed(), QStringLiteral("runtime")); // nothing else at the start
    QVERIFY2(!QFileInfo::exists(home), qPrintable(home));
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void tst_TestHome::failingRunKeepsItsHome()
{
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    const Run run =
        finish(startRunner(parent.path(), "echo \"$HOME\"; echo kept > \"$HOME/left\"; exit 3"));
    QCOMPARE(run.status, 3);
    const QString home = run.out;
    QVERIFY(home.startsWith(parent.path() + "/tst_sample."));
    QFile left(home + "/left");
    QVERIFY(left.open(QIODevice::ReadOnly));
    QCOMPARE(left.readAll(), QByteArray("kept\n"));
    QVERIFY2(run.err.contains(home), qPrintable(run.err));
}

void tst_TestHome::runsAtOnceNeverShare()
{
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    // Both runs are under way, each in its home, before either ends.
    const QString go = parent.filePath(QStringLiteral("go"));
    const QString script =
        QString::fromLatin1(Report) + QStringLiteral("touch \"$HOME/mine\"; "
                                                     "while [ ! -e '%1' ]; do sleep 0.01; done")
                                          .arg(go);
    QProcess* first = startRunner(parent.path(), script);
    QProcess* second = startRunner(parent.path(), script);
    QTRY_COMPARE_WITH_TIMEOUT(
        QDir(parent.path()).entryList({QStringLiteral("tst_sample.*")}, QDir::Dirs).size(), 2,
        30000);
    QFile(go).open(QIODevice::WriteOnly);
    const Run a = finish(first), b = finish(second);
    QCOMPARE(a.status, 0);
    QCOMPARE(b.status, 0);
    const QStringList linesA = a.out.split(QLatin1Char('\n'));
    const QStringList linesB = b.out.split(QLatin1Char('\n'));
    QVERIFY(linesA.size() == 7 && linesB.size() == 7);
    QVERIFY(linesA[0] != linesB[0]);
    // Neither found the other's file.
    QCOMPARE(linesA[6].trimmed(), QStringLiteral("runtime"));
    QCOMPARE(linesB[6].trimmed(), QStringLiteral("runtime"));
}

void tst_TestHome::thisTestsOwnHome()
{
    const QString tree = QStringLiteral(PLUMET_BINARY_DIR "/test-home/");
    const QString home = QDir::homePath();
    if (!home.startsWith(tree))
        QSKIP("not run by ctest");
    QVERIFY2(QRegularExpression(QStringLiteral("^%1tst_testhome\\.[A-Za-z0-9]{6}$")
                                    .arg(QRegularExpression::escape(tree)))
                 .match(home)
                 .hasMatch(),
             qPrintable(home));
    QCOMPARE(qEnvironmentVariable("XDG_DATA_HOME"), home + "/data");
    QCOMPARE(qEnvironmentVariable("XDG_RUNTIME_DIR"), home + "/runtime");
}

QTEST_GUILESS_MAIN(tst_TestHome)
#include "tst_testhome.moc"
