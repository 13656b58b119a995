#include "Benchmark.h"
#include "GuiWatchdog.h"

#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>

using plumet::test::compareWithPython;

class tst_Benchmark : public QObject {
    Q_OBJECT
private slots:
    void pythonAnchorMustAnswer_data();
    void pythonAnchorMustAnswer();
    void watchdogSeesTheLongestHold();
};

void tst_Benchmark::pythonAnchorMustAnswer_data()
{
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<bool>("passes");
    QTest::newRow("answers") << QByteArray("xmlrpc.client.loads(data)") << true;
    // A broken anchor is a failed benchmark, not a skipped one.
    QTest::newRow("raises") << QByteArray("xmlrpc.client.loads(data[:-5])") << false;
    QTest::newRow("exits") << QByteArray("sys.exit(3)") << false;
    QTest::newRow("answers no time") << QByteArray("print('ready', flush=True)") << false;
}

void tst_Benchmark::pythonAnchorMustAnswer()
{
    QFETCH(QByteArray, step);
    QFETCH(bool, passes);
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("no python3 here");
    const QByteArray answer = "<?xml version=\"1.0\"?><methodResponse><params><param><value>"
                              "<string>ok</string></value></param></params></methodResponse>";
    int ourRuns = 0;
    const bool ran = compareWithPython("anchor_probe", QStringLiteral("Python"), "",
                                       step.constData(), answer, 3, [&] {
                                           ++ourRuns;
                                           return 1.0;
                                       });
    QCOMPARE(ran, passes);
    if (passes)
        QCOMPARE(ourRuns, 3);
}

// The watchdog counts a hold of the thread wherever it happens: in the
// action itself (before the loop turns again) and in work the loop runs
// after it; a hold shorter than the listed ones is not listed.
void tst_Benchmark::watchdogSeesTheLongestHold()
{
    using plumet::test::GuiWatchdog;
    GuiWatchdog watchdog;
    watchdog.start();
    QThread::msleep(40); // the action, in the turn that started the watch
    QTimer::singleShot(150, [] { QThread::msleep(90); });
    QTimer::singleShot(300, [] { QThread::msleep(3); });
    const double longest = watchdog.watchUntil(600);
    QVERIFY2(longest >= 89, qPrintable(QString::number(longest)));
    QVERIFY(watchdog.longestAtMs() >= 149);
    QVERIFY(watchdog.elapsedMs() >= 600);
    const auto& gaps = watchdog.gaps();
    QVERIFY2(gaps.size() >= 2, qPrintable(watchdog.gapsText()));
    QVERIFY(gaps.front().atMs < 5 && gaps.front().lengthMs >= 38);
    QVERIFY(std::any_of(gaps.begin(), gaps.end(), [](const GuiWatchdog::Gap& gap) {
        return gap.atMs >= 149 && gap.lengthMs >= 89;
    }));
    // Stopped, it stays as it was.
    QThread::msleep(120);
    QCOMPARE(watchdog.longestMs(), longest);
}

QTEST_GUILESS_MAIN(tst_Benchmark)
#include "tst_benchmark.moc"
