#include "RVKeyCode.h"
#include "ShortcutRecorder.h"

#include <QTest>

// Keys named by their place on the keyboard: the fixed names of the named keys
// on every layout, the first-level character of the others, and the Latin
// letter for a key whose layout has none.
class tst_RVKeyCode : public QObject {
    Q_OBJECT
private slots:
    void namesOnFourLayouts_data();
    void namesOnFourLayouts();
    void reverseMapFindsTheCodes();
    void withoutKeymapOnlyTheTableAnswers();
    void recorderNamesTheKeyNotItsShiftedCharacter();
};

namespace {

// xkb codes (Linux input codes + 8) of the keys the table names.
constexpr int TabKey = 23;
constexpr int F5Key = 71;
constexpr int AKey = 38;   // AC01: A on us, de and ru's Latin twin; Q on fr
constexpr int TwoKey = 11; // AE02
constexpr int BackspaceKey = 22;

} // namespace

void tst_RVKeyCode::namesOnFourLayouts_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");

    const QString tab(QChar(0x21E5));
    const QString backspace(QChar(0x232B));
    const QStringList layouts{QStringLiteral("us"), QStringLiteral("de"), QStringLiteral("fr"),
                              QStringLiteral("ru")};
    const QStringList aKey{QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("Q"),
                           QStringLiteral("A")};
    const QStringList twoKey{QStringLiteral("2"), QStringLiteral("2"), QString::fromUtf8("É"),
                             QStringLiteral("2")};
    for (int i = 0; i < layouts.size(); ++i) {
        const QByteArray l = layouts.at(i).toLatin1();
        QTest::addRow("%s tab", l.constData()) << layouts.at(i) << TabKey << tab;
        QTest::addRow("%s F5", l.constData()) << layouts.at(i) << F5Key << QStringLiteral("F5");
        QTest::addRow("%s A key", l.constData()) << layouts.at(i) << AKey << aKey.at(i);
        QTest::addRow("%s 2 key", l.constData()) << layouts.at(i) << TwoKey << twoKey.at(i);
        QTest::addRow("%s backspace", l.constData()) << layouts.at(i) << BackspaceKey << backspace;
        QTest::addRow("%s below range", l.constData()) << layouts.at(i) << 7 << QString();
        QTest::addRow("%s above range", l.constData()) << layouts.at(i) << 256 << QString();
        QTest::addRow("%s negative", l.constData()) << layouts.at(i) << -1 << QString();
    }
    // A modifier and a dead key have no name.
    QTest::newRow("left shift") << QStringLiteral("us") << 50 << QString();
    QTest::newRow("dead circumflex") << QStringLiteral("de") << 49 << QString();
}

void tst_RVKeyCode::namesOnFourLayouts()
{
    QFETCH(QString, layout);
    QFETCH(int, code);
    QFETCH(QString, name);
    const RVKeyCode names = RVKeyCode::fromLayout(layout);
    QVERIFY2(names.hasKeymap(), qPrintable(layout));
    QCOMPARE(names.transformedValue(code), name);
}

void tst_RVKeyCode::reverseMapFindsTheCodes()
{
    const RVKeyCode names = RVKeyCode::fromLayout(QStringLiteral("us"));
    QCOMPARE(names.reverseTransformedValue(QString(QChar(0x232B))), std::optional<int>(22));
    QCOMPARE(names.reverseTransformedValue(QStringLiteral("F5")), std::optional<int>(F5Key));
    QCOMPARE(names.reverseTransformedValue(QStringLiteral("A")), std::optional<int>(AKey));
    QCOMPARE(names.reverseTransformedValue(QStringLiteral("no such key")), std::nullopt);
}

void tst_RVKeyCode::withoutKeymapOnlyTheTableAnswers()
{
    const RVKeyCode names;
    QVERIFY(!names.hasKeymap());
    QCOMPARE(names.transformedValue(TabKey), QString(QChar(0x21E5)));
    QCOMPARE(names.transformedValue(AKey), QString());
    const RVKeyCode broken = RVKeyCode::fromLayout(QStringLiteral("no-such-layout"));
    QVERIFY(!broken.hasKeymap());
}

void tst_RVKeyCode::recorderNamesTheKeyNotItsShiftedCharacter()
{
    // Ctrl+Shift+7 on a German layout: Qt reports "/", the key is 7.
    ShortcutRecorder recorder;
    recorder.setKeyNames(std::make_shared<const RVKeyCode>(RVKeyCode::fromLayout("de")));
    recorder.keyPressed(Qt::Key_Slash, Qt::ControlModifier | Qt::ShiftModifier, "/", 16);
    QCOMPARE(recorder.stored(), QString::fromUtf8("⌘⇧7"));
    // On Russian, the A key's Cyrillic letter is named by its Latin twin.
    recorder.setKeyNames(std::make_shared<const RVKeyCode>(RVKeyCode::fromLayout("ru")));
    recorder.keyPressed(0x424, Qt::ControlModifier, QString::fromUtf8("ф"), AKey);
    QCOMPARE(recorder.stored(), QString::fromUtf8("⌘A"));
    // A modifier alone, or a dead key, leaves the field as it was.
    recorder.keyPressed(Qt::Key_Shift, Qt::ShiftModifier, {}, 50);
    recorder.keyPressed(Qt::Key_Dead_Circumflex, {}, {}, 49);
    QCOMPARE(recorder.stored(), QString::fromUtf8("⌘A"));
    // Without a code the event names the key, as before.
    recorder.keyPressed(Qt::Key_F5, Qt::NoModifier);
    QCOMPARE(recorder.stored(), QString::fromUtf8("⌘F5"));
}

QTEST_GUILESS_MAIN(tst_RVKeyCode)
#include "tst_rvkeycode.moc"
