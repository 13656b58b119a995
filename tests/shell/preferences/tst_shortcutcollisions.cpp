#include "ShortcutCollisions.h"
#include "ShortcutSheet.h"
#include "ShortcutString.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

// A shortcut that someone else owns is refused, naming the owner: the
// program's menu commands, an add-on, another tag, the editors' editing keys
// and the desktop's.
class tst_ShortcutCollisions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void owners_data();
    void owners();
    void ownItemIsNotACollision();
    void sheetRefusesAndKeepsTheShortcut();

private:
    QMainWindow m_window;
};

void tst_ShortcutCollisions::initTestCase()
{
    // A window with menus as a draft window has them.
    QMenu* file = m_window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Save"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    file->addAction(QStringLiteral("Publish…"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    QAction* tagItem = file->addAction(QStringLiteral("Quote"));
    tagItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_3));
    tagItem->setProperty(ShortcutCollisions::GroupProperty, QStringLiteral("customTags"));
}

void tst_ShortcutCollisions::owners_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("owner");

    QTest::newRow("Save") << QKeySequence(Qt::CTRL | Qt::Key_S) << "Save";
    QTest::newRow("Publish") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P) << "Publish";
    QTest::newRow("undo") << QKeySequence(Qt::CTRL | Qt::Key_Z) << "text editing";
    QTest::newRow("word left") << QKeySequence(Qt::CTRL | Qt::Key_Left) << "text editing";
    QTest::newRow("tab cycle") << QKeySequence(Qt::CTRL | Qt::Key_Tab) << "text editing";
    QTest::newRow("console switch")
        << QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F2) << "the desktop";
    QTest::newRow("zap") << QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Backspace) << "the desktop";
    QTest::newRow("another tag") << QKeySequence(Qt::CTRL | Qt::Key_9) << "Strong";
    QTest::newRow("an add-on") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E) << "Edit With";
    QTest::newRow("free") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2) << QString();
    QTest::newRow("none") << QKeySequence() << QString();
}

void tst_ShortcutCollisions::owners()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, owner);
    ShortcutCollisions collisions = ShortcutCollisions::forApplication(nullptr, "customTags");
    collisions.addStored(QString::fromUtf8("⌘9"), QStringLiteral("Strong"));
    collisions.addStored(QString::fromUtf8("⌘⇧E"), QStringLiteral("Edit With"));
    QCOMPARE(collisions.ownerOf(keys).value_or(QString()), owner);
}

void tst_ShortcutCollisions::ownItemIsNotACollision()
{
    const QKeySequence quote(Qt::CTRL | Qt::SHIFT | Qt::Key_3);
    // The tags' own menu items are left to the tags...
    QVERIFY(!ShortcutCollisions::forApplication(nullptr, "customTags").ownerOf(quote));
    // ...and are owners to anyone else.
    QCOMPARE(ShortcutCollisions::forApplication(nullptr).ownerOf(quote), QString("Quote"));
    ShortcutCollisions addons;
    addons.addStored(QString::fromUtf8("⌘⇧E"), QStringLiteral("Edit With"));
    addons.ignoreOwner(QStringLiteral("Edit With"));
    QVERIFY(!addons.ownerOf(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)));
}

void tst_ShortcutCollisions::sheetRefusesAndKeepsTheShortcut()
{
    ShortcutSheet sheet(QStringLiteral("Quote"), QString::fromUtf8("⌘⇧2"), &m_window);
    sheet.setCollisions(ShortcutCollisions::forApplication(nullptr, "customTags"));
    sheet.show();
    QTest::keyClick(&sheet, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(sheet.stored(), QString::fromUtf8("⌘⇧2"));
    QVERIFY2(sheet.refusal().contains(QLatin1String("Save")), qPrintable(sheet.refusal()));
    QTest::keyClick(&sheet, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(sheet.stored(), QString::fromUtf8("⌘⌥B"));
    QVERIFY(sheet.refusal().isEmpty());
    QTest::keyClick(&sheet, Qt::Key_Return);
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
}

QTEST_MAIN(tst_ShortcutCollisions)
#include "tst_shortcutcollisions.moc"
