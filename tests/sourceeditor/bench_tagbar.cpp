#include "Benchmark.h"
#include "GeneratedPost.h"
#include "HtmlSyntaxHighlighter.h"
#include "RVTagButtonView.h"
#include "RVTextView.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>

using namespace plumet::test;

namespace {

constexpr int BarWidth = 800;

QList<RVTagPtr> manyTags(int count)
{
    static const QStringList icons = QString::fromUtf8("❖ ★ ¶ § B I U ♪ ✎ ✂ ☞ ✉ ⚑ ● ■ ▲")
                                         .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<RVTagPtr> tags;
    for (int i = 0; i < count; ++i) {
        RVTagPtr made = RVTag::create();
        made->setTitle(QStringLiteral("Tag %1").arg(i));
        made->setIcon(icons.at(i % icons.size()));
        made->setOpenTag(QStringLiteral("span"));
        made->closeTag();
        tags.append(made);
    }
    return tags;
}

// The word nearest the middle of the text, whole.
QPair<int, int> middleWord(const QString& text)
{
    int start = int(text.size() / 2);
    while (start > 0 && text.at(start - 1).isLetter())
        --start;
    while (start < text.size() && !text.at(start).isLetter())
        ++start;
    int end = start;
    while (end < text.size() && text.at(end).isLetter())
        ++end;
    return {start, end};
}

} // namespace

// The tag bar's speed: its first paint with 200 tags against a tool bar of
// 200 actions (Qt's own overflow), a resize step, and a press on a cell until
// the markup stands in a 1 MB source view against inserting the same markup
// into a plain text edit coloured the same way.
class bench_TagBar : public QObject {
    Q_OBJECT
private slots:
    void firstPaintOf200Tags();
    void pressInsertsIntoAMegabyte();
};

void bench_TagBar::firstPaintOf200Tags()
{
    const QList<RVTagPtr> tags = manyTags(200);
    QWidget host;
    host.resize(BarWidth, 200);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    const auto ours = [&] {
        return millisecondsOf([&] {
            auto* bar = new RVTagButtonView(&host);
            bar->setGeometry(0, 0, BarWidth, 22);
            bar->setButtonsFromArray(tags);
            bar->show();
            const QPixmap painted = bar->grab();
            Q_UNUSED(painted);
            delete bar;
        });
    };
    const auto anchor = [&] {
        return millisecondsOf([&] {
            auto* bar = new QToolBar(&host);
            bar->setGeometry(0, 0, BarWidth, 22);
            for (const RVTagPtr& tag : tags)
                bar->addAction(RVTagButtonCell::labelFor(tag->icon()))->setToolTip(tag->title());
            bar->show();
            const QPixmap painted = bar->grab();
            Q_UNUSED(painted);
            delete bar;
        });
    };
    ours();
    anchor();
    const Comparison compared = interleaved(15, ours, anchor);
    printComparison("tag_bar_first_paint_200", QStringLiteral("QToolBar of 200 actions"), compared);

    // One step of a resize, the layout and the paint.
    RVTagButtonView bar(&host);
    bar.setGeometry(0, 0, BarWidth, 22);
    bar.setButtonsFromArray(tags);
    bar.show();
    Timings steps;
    for (int i = 0; i < 40; ++i) {
        const int width = BarWidth - 40 + (i % 2) * 40;
        steps.runs.push_back(millisecondsOf([&] {
            bar.resize(width, 22);
            bar.repaint();
        }));
    }
    qInfo("tag bar resize step: min %.3f ms, median %.3f ms", steps.min(), steps.median());
    QVERIFY(steps.median() < 2.0);
    QVERIFY(compared.ours.median() < 16.0);
}

void bench_TagBar::pressInsertsIntoAMegabyte()
{
    const QString post = generatedPost(1024 * 1024, 43);
    // Plain variables: the runs below capture them.
    const auto word = middleWord(post);
    const int start = word.first;
    const int end = word.second;
    RVTagPtr mark = RVTag::create();
    mark->setTitle(QStringLiteral("Mark"));
    mark->setOpenTag(QStringLiteral("mark"));
    mark->setIcon(QStringLiteral("M"));
    mark->closeTag();
    const QString markup = mark->markupString(post.mid(start, end - start), QString());

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* bar = new RVTagButtonView(&window);
    auto* ours = new RVTextView(&window);
    column->addWidget(bar);
    column->addWidget(ours);
    bar->setButtonsFromArray({mark});
    window.resize(900, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ours->setPlainText(post);
    ours->setFocus();
    QTRY_VERIFY(ours->hasFocus());

    QPlainTextEdit anchorView;
    anchorView.resize(900, 680);
    HtmlSyntaxHighlighter colouring(anchorView.document());
    anchorView.setPlainText(post);
    anchorView.show();
    QVERIFY(QTest::qWaitForWindowExposed(&anchorView));

    const QPoint cell = bar->cells().first().frame.center();
    const auto select = [&](QPlainTextEdit& view) {
        QTextCursor cursor(view.document());
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
        view.ensureCursorVisible();
    };
    bool right = true;
    const auto oursRun = [&] {
        select(*ours);
        const double ms = millisecondsOf([&] {
            QTest::mousePress(bar, Qt::LeftButton, {}, cell);
            QTest::mouseRelease(bar, Qt::LeftButton, {}, cell);
            ours->viewport()->repaint();
        });
        right = right && ours->toPlainText().mid(start, markup.size()) == markup;
        ours->undo();
        return ms;
    };
    const auto anchorRun = [&] {
        select(anchorView);
        const double ms = millisecondsOf([&] {
            anchorView.textCursor().insertText(markup);
            anchorView.viewport()->repaint();
        });
        right = right && anchorView.toPlainText().mid(start, markup.size()) == markup;
        anchorView.undo();
        return ms;
    };
    oursRun();
    anchorRun();
    const Comparison compared = interleaved(50, oursRun, anchorRun);
    QVERIFY(right);
    QCOMPARE(ours->toPlainText().size(), post.size());
    printComparison("tag_press_insert_1mb",
                    QStringLiteral("QPlainTextEdit with HtmlSyntaxHighlighter, insertText"),
                    compared);
    QVERIFY(compared.ours.median() < 16.0);
}

QTEST_MAIN(bench_TagBar)
#include "bench_tagbar.moc"
