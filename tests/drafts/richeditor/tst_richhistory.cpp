// The rich editor's own history over a long run of what users do: typing,
// Return, Shift-Return, the Format commands, pastes, deletions, bold, an
// attachment put in and resized by its handles and an input method's
// composition, in an order drawn from a fixed seed. Undoing it all gives
// back the post byte for byte and the selection; redoing it all gives the
// last post; the engine's own history never runs.
#include "DraftEditorHost.h"
#include "Entry.h"
#include "ImageAttachment.h"
#include "RecordingEditorHost.h"
#include "RichAttachments.h"
#include "RichEditorTesting.h"
#include "TKWebView.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace plumet::test;

namespace {

// The selection as child paths from the content division.
const char* const SelectionScript =
    "(function(){var d=document.getElementById('plumetcontent');var s=getSelection();"
    "if(!s.rangeCount)return '';function p(n,o){var a=[o];for(;n&&n!==d;n=n.parentNode){"
    "var i=0;for(var c=n.previousSibling;c;c=c.previousSibling)++i;a.unshift(i);}"
    "return a.join('.');}var r=s.getRangeAt(0);return p(r.startContainer,r.startOffset)+'-'+"
    "p(r.endContainer,r.endOffset);})()";

// The content's nodes in order, each its name and, for a text, its length:
// texts merged or split show.
const char* const ShapeScript =
    "(function(){var d=document.getElementById('plumetcontent');var w=document.createTreeWalker(d,"
    "NodeFilter.SHOW_ALL),n,a=[];while((n=w.nextNode()))a.push(n.nodeName+(n.nodeType===3?':'+"
    "n.data.length:''));return a.join(' ');})()";

// Puts the caret (or, with a length, a selection) in the k-th text of the
// content that is long enough, at a place drawn from `at`.
QString placeScript(quint32 k, quint32 at, int length)
{
    return QStringLiteral(
               "(function(){var d=document.getElementById('plumetcontent');d.focus();"
               "var w=document.createTreeWalker(d,NodeFilter.SHOW_TEXT),t,all=[];"
               "while((t=w.nextNode()))if(t.data.trim().length>%3)all.push(t);"
               "if(!all.length)return false;t=all[%1%all.length];"
               "var o=1+%2%(t.data.length-%3);var r=document.createRange();"
               "r.setStart(t,o);r.setEnd(t,Math.min(t.data.length,o+%3));"
               "getSelection().removeAllRanges();getSelection().addRange(r);return true;})()")
        .arg(k)
        .arg(at)
        .arg(length);
}

} // namespace

class tst_RichHistory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void threeHundredOperationsUndoneAndRedone();
    void selectionPutBackByEachStep_data();
    void selectionPutBackByEachStep();

private:
    // Waits until the page recorded a change after `before` changes.
    bool waitForChange(int before);
    int recorded();
    void resizeAttachment(const QString& id);

    std::unique_ptr<TKWebView> m_view;
    RecordingEditorHost m_host;
    QTemporaryDir m_folder;
};

void tst_RichHistory::initTestCase()
{
    m_view = std::make_unique<TKWebView>();
    m_view->setDraft(&m_host);
    m_view->resize(760, 560);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

int tst_RichHistory::recorded()
{
    return historyOf(*m_view).value("recorded").toInt();
}

bool tst_RichHistory::waitForChange(int before)
{
    return QTest::qWaitFor([&] { return recorded() > before; }, RichPageTimeout);
}

void tst_RichHistory::resizeAttachment(const QString& id)
{
    TKWebView& view = *m_view;
    const auto centre = [&](const QString& selector) {
        const QVariantList box =
            pageValue(view, QStringLiteral("(function(){var e=document.querySelector('%1');"
                                           "e.scrollIntoView({block:'center'});"
                                           "var r=e.getBoundingClientRect();"
                                           "return [r.left+r.width/2,r.top+r.height/2];})()")
                                .arg(selector))
                .toList();
        return QPoint(box.value(0).toInt(), box.value(1).toInt());
    };
    QWidget* target = view.focusProxy();
    QTest::mouseClick(target, Qt::LeftButton, {}, centre(QStringLiteral("[id=\"%1\"]").arg(id)));
    QVERIFY(pageWaitsFor(view, QStringLiteral("plumet.editorMediaState().handles === 4")));
    const QPoint corner = centre(QStringLiteral("#handle_se"));
    QTest::mousePress(target, Qt::LeftButton, {}, corner);
    QTest::mouseMove(target, corner + QPoint(8, 4));
    QTest::mouseMove(target, corner + QPoint(16, 8));
    QTest::mouseRelease(target, Qt::LeftButton, {}, corner + QPoint(16, 8));
}

void tst_RichHistory::threeHundredOperationsUndoneAndRedone()
{
    TKWebView& view = *m_view;
    const QString original =
        QStringLiteral("<p>Alpha&nbsp;one of the first words</p>\n<ul>\n  <li>beta item</li>\n"
                       "  <li>gamma item</li>\n</ul>\n<blockquote>\n  <p>delta quoted words</p>\n"
                       "</blockquote>\n<p>epsilon closing words</p>");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString picturePath = m_folder.filePath(QStringLiteral("picture.png"));
    QVERIFY(picture.save(picturePath));

    QVERIFY(loadRich(view, original));
    const QString loaded = storedPost(view);
    QCOMPARE(loaded, original);
    QVERIFY(selectInPage(view, QStringLiteral("0.0:3")));
    QString firstSelection; // where the first operation found the selection

    QRandomGenerator random(4242);
    int words = 0;
    int attachments = 0;
    QString attachmentId;
    for (int op = 0; op < 300; ++op) {
        const int before = recorded();
        const quint32 k = random.generate() % 64, at = random.generate() % 64;
        const int kind = int(random.bounded(13));
        QVERIFY2(pageValue(view, placeScript(k, at, kind == 8 || kind == 9 ? 2 : 0)).toBool(),
                 "no text left to work in");
        if (op == 0)
            firstSelection = pageValue(view, QString::fromLatin1(SelectionScript)).toString();
        const QString word = QStringLiteral("w%1").arg(++words);
        switch (kind) {
        case 0:
        case 1:
            QTest::keyClicks(view.focusProxy(), u' ' + word);
            break;
        case 2:
            QTest::keyClick(view.focusProxy(), Qt::Key_Return);
            break;
        case 3:
            QTest::keyClick(view.focusProxy(), Qt::Key_Return, Qt::ShiftModifier);
            break;
        case 4: {
            const QStringList blocks = {QStringLiteral("ol"), QStringLiteral("ul"),
                                        QStringLiteral("quote"), QStringLiteral("rtl"),
                                        QStringLiteral("center")};
            const QString which = blocks[int(random.bounded(int(blocks.size())))];
            if (which == "ol" || which == "ul")
                view.applyStyle(
                    which == "ol" ? EditorFormat::NumberedList : EditorFormat::BulletedList, true);
            else if (which == "quote")
                view.applyStyle(
                    EditorFormat::BlockQuote,
                    !pageValue(view, QStringLiteral("!!getSelection().anchorNode"
                                                    ".parentNode.closest('blockquote')"))
                         .toBool());
            else if (which == "rtl")
                view.setWritingDirection(random.bounded(2) == 0);
            else
                view.applyStyle(EditorFormat::AlignCenter, true);
            break;
        }
        case 5: {
            auto* data = new QMimeData;
            data->setHtml(QStringLiteral("<meta charset='utf-8'><b>%1</b> pasted <i "
                                         "onclick=\"x()\">here</i>")
                              .arg(word));
            data->setText(word + QStringLiteral(" pasted here"));
            QApplication::clipboard()->setMimeData(data);
            QTest::keyClick(view.focusProxy(), Qt::Key_V, Qt::ControlModifier);
            break;
        }
        case 6:
            QApplication::clipboard()->setText(word + QStringLiteral("\nsecond <line>"));
            QTest::keyClick(view.focusProxy(), Qt::Key_V, Qt::ControlModifier);
            break;
        case 7:
            QTest::keyClick(view.focusProxy(), Qt::Key_Backspace);
            break;
        case 8:
            QTest::keyClick(view.focusProxy(), Qt::Key_Delete);
            break;
        case 9:
            view.applyStyle(
                EditorFormat::Bold,
                !pageValue(view, QStringLiteral("document.queryCommandState('bold')")).toBool());
            break;
        case 10:
            if (attachments < 3) {
                auto image = std::make_shared<ImageAttachment>();
                image->initWithPath(picturePath);
                m_host.attachments.append(image);
                attachmentId = image->uniqueID();
                ++attachments;
                view.insertAttachment(image);
            } else {
                QTest::keyClicks(view.focusProxy(), u' ' + word);
            }
            break;
        case 11:
            if (!attachmentId.isEmpty() &&
                pageValue(view, QStringLiteral("!!document.getElementById('%1')").arg(attachmentId))
                    .toBool())
                resizeAttachment(attachmentId);
            else
                QTest::keyClicks(view.focusProxy(), u' ' + word);
            break;
        case 12: {
            QInputMethodEvent preedit(QStringLiteral("k"), {});
            QApplication::sendEvent(view.focusProxy(), &preedit);
            QInputMethodEvent longer(word, {});
            QApplication::sendEvent(view.focusProxy(), &longer);
            QInputMethodEvent commit;
            commit.setCommitString(word);
            QApplication::sendEvent(view.focusProxy(), &commit);
            break;
        }
        }
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(waitForChange(before), qPrintable(QStringLiteral("operation %1 (kind %2) changed "
                                                                  "nothing")
                                                       .arg(op)
                                                       .arg(kind)));
    }
    // Every step closed.
    const int steps = [&] {
        int count = 0;
        QTest::qWaitFor(
            [&] {
                const QVariantMap state = historyOf(view);
                count = state.value("steps").toInt();
                return !state.value("open").toBool();
            },
            RichPageTimeout);
        return count;
    }();
    QVERIFY2(steps > 150, qPrintable(QString::number(steps)));
    const QString finalPost = storedPost(view);
    QVERIFY(finalPost != loaded);
    QVERIFY2(!finalPost.contains(QStringLiteral("onclick")), qPrintable(finalPost));

    for (int step = steps; step > 0; --step) {
        if (step % 2)
            view.undo();
        else
            QTest::keyClick(view.focusProxy(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(waitForSteps(view, step - 1), qPrintable(QString::number(step)));
    }
    QCOMPARE(storedPost(view), loaded);
    QCOMPARE(pageValue(view, QString::fromLatin1(SelectionScript)).toString(), firstSelection);
    QVERIFY(!view.editState().canUndo || !historyOf(view).value("canUndo").toBool());

    for (int step = 1; step <= steps; ++step) {
        if (step % 2)
            view.redo();
        else
            QTest::keyClick(view.focusProxy(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY2(waitForSteps(view, step), qPrintable(QString::number(step)));
    }
    QCOMPARE(storedPost(view), finalPost);
    QCOMPARE(historyOf(view).value("enginePassed").toInt(), 0);
    QVERIFY2(m_host.messages.isEmpty(), qPrintable(m_host.messages.join(u'\n')));
}

// Undo and redo put the selection back where the step found and left it,
// and the nodes as they were, however the step reaches it: carried there
// by the step's own changes or put there afterwards.
void tst_RichHistory::selectionPutBackByEachStep_data()
{
    QTest::addColumn<QString>("post");
    QTest::addColumn<QString>("untracked"); // a change outside the history first
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("key");

    const QString words = QStringLiteral("<p>alpha beta gamma</p>");
    QTest::newRow("word inside a text") << words << QString() << "0.0:5"
                                        << ""
                                        << " new" << 0;
    QTest::newRow("word at the end of a text") << words << QString() << "0.0:16"
                                               << ""
                                               << " new" << 0;
    QTest::newRow("Backspace") << words << QString() << "0.0:8"
                               << ""
                               << "" << int(Qt::Key_Backspace);
    QTest::newRow("Delete") << words << QString() << "0.0:8"
                            << ""
                            << "" << int(Qt::Key_Delete);
    QTest::newRow("selection typed over") << words << QString() << "0.0:6"
                                          << "0.0:10"
                                          << "X" << 0;
    QTest::newRow("text beside another text")
        << words << QStringLiteral("d.firstChild.firstChild.splitText(3)") << "0.1:5"
        << ""
        << " new" << 0;
    QTest::newRow("text beside an empty text")
        << words << QStringLiteral("d.firstChild.appendChild(document.createTextNode(''))")
        << "0.0:5"
        << ""
        << " new" << 0;
    QTest::newRow("among non-breaking spaces")
        << QStringLiteral("<p>alpha&nbsp;beta&nbsp;gamma</p>") << QString() << "0.0:5"
        << ""
        << "new" << 0;
    QTest::newRow("in bold text") << QStringLiteral("<p>alpha <b>beta gamma</b> delta</p>")
                                  << QString() << "0.1.0:4"
                                  << ""
                                  << " new" << 0;
}

void tst_RichHistory::selectionPutBackByEachStep()
{
    QFETCH(QString, post);
    QFETCH(QString, untracked);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, keys);
    QFETCH(int, key);
    TKWebView& view = *m_view;
    QVERIFY(loadRich(view, post));
    if (!untracked.isEmpty())
        pageValue(view, QStringLiteral("(function(){var d=document.getElementById('plumetcontent');"
                                       "plumet.editorOutsideHistory(function(){%1;});})()")
                            .arg(untracked));
    QVERIFY(selectInPage(view, start, end));
    const QString original = storedPost(view);
    const QString selectedBefore = pageValue(view, QString::fromLatin1(SelectionScript)).toString();
    const QString shapeBefore = pageValue(view, QString::fromLatin1(ShapeScript)).toString();

    const int before = recorded();
    QTest::keyClicks(view.focusProxy(), keys);
    if (key)
        QTest::keyClick(view.focusProxy(), Qt::Key(key));
    QVERIFY(waitForChange(before));
    QVERIFY(waitForSteps(view, 1));
    const QString typed = storedPost(view);
    QVERIFY(typed != original);
    const QString selectedAfter = pageValue(view, QString::fromLatin1(SelectionScript)).toString();
    const QString shapeAfter = pageValue(view, QString::fromLatin1(ShapeScript)).toString();

    // Twice: a step that left other nodes than it found fits no more.
    for (int round = 0; round < 2; ++round) {
        view.undo();
        QVERIFY(waitForSteps(view, 0));
        QCOMPARE(storedPost(view), original);
        QCOMPARE(pageValue(view, QString::fromLatin1(SelectionScript)).toString(), selectedBefore);
        QCOMPARE(pageValue(view, QString::fromLatin1(ShapeScript)).toString(), shapeBefore);
        view.redo();
        QVERIFY(waitForSteps(view, 1));
        QCOMPARE(storedPost(view), typed);
        QCOMPARE(pageValue(view, QString::fromLatin1(SelectionScript)).toString(), selectedAfter);
        QCOMPARE(pageValue(view, QString::fromLatin1(ShapeScript)).toString(), shapeAfter);
    }
    QVERIFY2(m_host.messages.isEmpty(), qPrintable(m_host.messages.join(u'\n')));
}

QTEST_MAIN(tst_RichHistory)
#include "tst_richhistory.moc"
