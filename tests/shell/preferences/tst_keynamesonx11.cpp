#include "RVKeyCode.h"
#include "ShortcutSheet.h"
#include "ShortcutString.h"
#include "XKeys.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

using namespace plumet::test;

namespace {

bool setLayout(const QString& layout)
{
    return runXTool(QStringLiteral("setxkbmap"), {layout});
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
    QVERIFY(bringToFront(sheet));
    QVERIFY(pressKeys(sheet, QStringLiteral("ctrl+shift+7")));
    QTRY_COMPARE(sheet.stored(), QString::fromUtf8("⌘⇧7"));
    QVERIFY(pressKeys(sheet, QStringLiteral("ctrl+alt+b")));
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
    QVERIFY(bringToFront(window));
    QVERIFY(pressKeys(window, QStringLiteral("ctrl+shift+2")));
    QTRY_COMPARE(fired.size(), 1);
}

QTEST_MAIN(tst_KeyNamesOnX11)
#include "tst_keynamesonx11.moc"
