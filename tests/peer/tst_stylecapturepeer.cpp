#include "RVWebView.h"
#include "StyleCapturePeer.h"
#include "Template.h"

#include <QTest>

using namespace plumet::test;

// "Use the Blog's Styles" on a real WordPress under a real theme.
class tst_StyleCapturePeer : public QObject {
    Q_OBJECT
private slots:
    void twentyTwentyOnesLookIsTaken();
};

void tst_StyleCapturePeer::twentyTwentyOnesLookIsTaken()
{
    StyleCapturePeer peer;
    QVERIFY2(peer.start(), qPrintable(peer.server.problem()));
    RVWebView view;
    bool ended = false;
    view.extractCSS(*peer.entry, nullptr, [&ended](RVWebView*) { ended = true; });
    QVERIFY(QTest::qWaitFor([&ended] { return ended; }, 60000));
    QCOMPARE(view.lastOutcome(), RVWebView::Outcome::Taken);

    // The theme's green page behind its transparent paragraphs, its text
    // colour and its base size of 1.25rem.
    const TemplatePtr rich = peer.blog->richTemplate();
    QCOMPARE(rich->backgroundColor()->toQColor().name(), QStringLiteral("#d1e4dd"));
    QCOMPARE(rich->textColor()->toQColor().name(), QStringLiteral("#28303d"));
    QCOMPARE(rich->fontSize(), std::optional<double>(20));
    const QString css = rich->css();
    QVERIFY2(css.startsWith(QStringLiteral("p {\n")), qPrintable(css));
    // Its font list, of which this machine may have none.
    const QString paragraph = css.left(css.indexOf(QStringLiteral("\n}\n")));
    QVERIFY2(paragraph.contains(QStringLiteral("font-family: ")) &&
                 paragraph.contains(QStringLiteral("sans-serif")),
             qPrintable(paragraph));
    QVERIFY2(css.contains(QStringLiteral("\nh1 {\n")) && css.contains(QStringLiteral("\na {\n")),
             qPrintable(css));
    QVERIFY2(!css.contains(u'<') && !css.contains(QStringLiteral("url(")), qPrintable(css));
}

QTEST_MAIN(tst_StyleCapturePeer)
#include "tst_stylecapturepeer.moc"
