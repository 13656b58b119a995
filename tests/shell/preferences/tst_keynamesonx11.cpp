#include "RVKeyCode.h"
#include "ShortcutSheet.h"
#include "ShortcutString.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

// Runs an X tool against the test's own server; true when it ran well.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool setLayout(const QString& layout)
{
    return run(QStringLiteral("setxkbmap"), {layout});
}

// Types `keys` (xdotool's names) into the window, the pointer over it.
bool type(QWidget& window, const QString& keys)
{
    const QPoint middle = window.mapToGlobal(window.rect().center());
    return run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(middle.x()),
                                           QString::number(middle.y())}) &&
           run(QStringLiteral("xdotool"),
               {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

bool activate(QWidget& window)
{
    window.show();
    window.raise();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace

// On a real X display: the keys a user types on a German layout are named by
// their place, and a stored shortcut fires on the keys it names, whatever
// the layout.
class tst_KeyNamesOnX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void liveKeymapFollowsTheLayout();
    void sheetNamesTheKeyNotTheCharacter();
    void storedShortcutFiresOnEveryLayout_data();
    void storedShortcutFiresOnEveryLayout();
};

void tst_KeyNamesOnX11::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    QVERIFY2(setLayout(QStringLiteral("us")), "setxkbmap (x11-xkb-utils) is missing");
}

void tst_KeyNamesOnX11::cleanupTestCase()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        setLayout(QStringLiteral("us"));
}

void tst_KeyNamesOnX11::liveKeymapFollowsTheLayout()
{
    QVERIFY(setLayout(QStringLiteral("fr")));
    RVKeyCode french = RVKeyCode::live();
    QVERIFY(french.hasKeymap());
    QCOMPARE(french.transformedValue(38), QStringLiteral("Q"));
    QVERIFY(setLayout(QStringLiteral("us")));
    QCOMPARE(RVKeyCode::live().transformedValue(38), QStringLiteral("A"));
}

void tst_KeyNamesOnX11::sheetNamesTheKeyNotTheCharacter()
{
    QVERIFY(setLayout(QStringLiteral("de")));
    // Read as the sheet opens, after the layout changed. A sheet of its own,
    // the only window: with no window manager, X gives the keys to the
    // window under the pointer.
    ShortcutSheet sheet(QStringLiteral("Mark"), {}, nullptr);
    QVERIFY(activate(sheet));
    QVERIFY(type(sheet, QStringLiteral("ctrl+shift+7")));
    QTRY_COMPARE(sheet.stored(), QString::fromUtf8("⌘⇧7"));
    QVERIFY(type(sheet, QStringLiteral("ctrl+alt+b")));
    QTRY_COMPARE(sheet.stored(), QString::fromUtf8("⌘⌥B"));
}

void tst_KeyNamesOnX11::storedShortcutFiresOnEveryLayout_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("us") << QStringLiteral("us");
    QTest::newRow("de") << QStringLiteral("de");
}

void tst_KeyNamesOnX11::storedShortcutFiresOnEveryLayout()
{
    QFETCH(QString, layout);
    QVERIFY(setLayout(layout));
    QMainWindow window;
    window.resize(300, 200);
    QMenu* tags = window.menuBar()->addMenu(QStringLiteral("Custom Tags"));
    QAction* mark = tags->addAction(QStringLiteral("Mark"));
    mark->setShortcut(ShortcutString::toKeySequence(QString::fromUtf8("⌘⇧2")));
    QSignalSpy fired(mark, &QAction::triggered);
    QVERIFY(activate(window));
    QVERIFY(type(window, QStringLiteral("ctrl+shift+2")));
    QTRY_COMPARE(fired.size(), 1);
}

QTEST_MAIN(tst_KeyNamesOnX11)
#include "tst_keynamesonx11.moc"
