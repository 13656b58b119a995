#include "LoweredText.h"

#include <QTest>

// The search's test of a text answers as the lower-cased copy of the text
// would: QString::toLower(text).contains(needle).
class tst_LoweredText : public QObject {
    Q_OBJECT
private slots:
    void answersAsTheLoweredCopy_data();
    void answersAsTheLoweredCopy();
    void everyLetterLowersAsTheCopyDoes();
};

void tst_LoweredText::answersAsTheLoweredCopy_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("holds");
    QTest::newRow("capitals") << "The GARDEN path"
                              << "garden" << true;
    QTest::newRow("at the end") << "walk in the garden"
                                << "garden" << true;
    QTest::newRow("cut at the end") << "walk in the garde"
                                    << "garden" << false;
    QTest::newRow("a false start") << "gagagarden"
                                   << "gagarden" << true;
    QTest::newRow("empty needle") << ""
                                  << "" << true;
    QTest::newRow("empty text") << ""
                                << "a" << false;
    QTest::newRow("longer needle") << "ab"
                                   << "abc" << false;
    QTest::newRow("accents") << "CRÈME BRÛLÉE"
                             << "crème brûlée" << true;
    QTest::newRow("greek") << "ΣΟΦΙΑ"
                           << "σοφια" << true;
    // The dotted capital I lowers to two letters: i and a combining dot.
    QTest::newRow("dotted I, two letters") << "İstanbul" << QString::fromUtf8("i̇stanbul") << true;
    QTest::newRow("dotted I is not i") << "İstanbul"
                                       << "istanbul" << false;
    QTest::newRow("dotted I after a match") << "x stanbul İ"
                                            << "stanbul" << true;
    QTest::newRow("dotted I, no match") << "İ ab"
                                        << "abc" << false;
    // Letters beyond the first plane lower as one code point.
    QTest::newRow("Deseret capital") << QString::fromUtf8("𐐀x") << QString::fromUtf8("𐐨x") << true;
    QTest::newRow("emoji") << QString::fromUtf8("Emoji 🌱 SEED") << QString::fromUtf8("🌱 seed")
                           << true;
    QTest::newRow("half a pair") << QString::fromUtf8("🌱") << QString(QChar(0xD83C)) << true;
    QTest::newRow("sharp s stays") << "STRASSE Straße"
                                   << "straße" << true;
    QTest::newRow("kelvin sign") << QString(QChar(0x212A)) << "k" << true;
}

void tst_LoweredText::answersAsTheLoweredCopy()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(bool, holds);
    QCOMPARE(text.toLower().contains(needle), holds); // the table itself
    QCOMPARE(LoweredText::holds(text, needle), holds);
}

// Each letter of the first plane, alone and amid others, as a search text
// and as a text searched.
void tst_LoweredText::everyLetterLowersAsTheCopyDoes()
{
    for (char32_t c = 1; c < 0x10000; ++c) {
        const QString letter = QString(QChar(char16_t(c)));
        const QString text = QStringLiteral("a") + letter + QStringLiteral("b");
        const QString lowered = text.toLower();
        for (const QString& needle :
             {lowered, lowered.mid(1), lowered.left(2), QString(QChar(char16_t(c))).toLower(),
              QStringLiteral("ab")}) {
            if (LoweredText::holds(text, needle) != lowered.contains(needle))
                QFAIL(qPrintable(QStringLiteral("U+%1 searched for \"%2\"")
                                     .arg(quint32(c), 4, 16, QLatin1Char('0'))
                                     .arg(needle)));
        }
    }
}

QTEST_GUILESS_MAIN(tst_LoweredText)
#include "tst_loweredtext.moc"
