// The draft's insertions go to the editor that has the focus: links from the
// link tool (through the format's link template), links and pictures whose
// addresses are on the clipboard.
#include "DraftActions.h"
#include "DraftInsertions.h"
#include "DraftTesting.h"
#include "DraftWindowLayout.h"
#include "EntryRenderer.h"
#include "ImageAttachment.h"
#include "PLUMETFormatterProtocol.h"
#include "PictureDownloads.h"
#include "RVURL.h"
#include "RVURLTool.h"
#include "SourceViewRuns.h"
#include "URLToolPanel.h"

#include <QClipboard>
#include <QLineEdit>
#include <QTest>

using namespace plumet::test;

namespace {

// A format with a link template of the test's choice.
class TemplateFormatter : public PLUMETFormatterProtocol {
public:
    QString formatterKey() const override { return QStringLiteral("Generic"); }
    QString formatterDescription() const override { return formatterKey(); }
    bool willHandleFormat(const QString&) const override { return true; }
    bool allowsHTMLEditing() const override { return editable; }
    QString formatText(const QString& text) override { return text; }
    QString urlTemplate() const override { return linkTemplate; }
    QString linkTemplate;
    bool editable = true;
};

} // namespace

class tst_DraftInsertions : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void linkTemplate_data();
    void linkTemplate();
    void pictureAddressIsDecodedOnceAndEscapedOnce_data();
    void pictureAddressIsDecodedOnceAndEscapedOnce();
    void insertionsFollowTheFocus_data();
    void insertionsFollowTheFocus();
    void aLinkGoesThroughTheFormatsTemplate();
    void clipboardLinkNeedsASelection();
    void aReadOnlyRichEditorSendsTheLinkToolToTheSource();
    void theMediaBrowserGoesToTheFocusedEditorElseTheMainOne();

private:
    Draft* openDraft(const QString& body, Draft::EditMode mode);
    void focus(Draft* draft, const QString& where);

    std::unique_ptr<DraftWorld> m_world;
    TemplateFormatter m_formatter;
    plumet::test::PictureDownloads m_downloads{{16, 12}, Qt::blue};
};

void tst_DraftInsertions::init()
{
    m_world = std::make_unique<DraftWorld>();
    DraftWorld::useFakeRichEditors();
    m_formatter.linkTemplate.clear();
    m_formatter.editable = true;
    EntryRenderer::setFormatterLookup(
        {[this](const QString&) -> PLUMETFormatterProtocol* { return &m_formatter; },
         [this](const QString&) -> PLUMETFormatterProtocol* { return &m_formatter; }});
    MediaDownloads::setSharedInstance(&m_downloads);
    m_downloads.asked.clear();
}

void tst_DraftInsertions::cleanup()
{
    if (RVURLTool::instanceExists())
        RVURLTool::sharedInstance().panel()->hide();
    m_world.reset();
    EntryRenderer::setFormatterLookup({});
    MediaDownloads::setSharedInstance(nullptr);
}

Draft* tst_DraftInsertions::openDraft(const QString& body, Draft::EditMode mode)
{
    Blog& blog = m_world->addBlog(QStringLiteral("Notes"), m_world->full);
    const EntryPtr entry = DraftWorld::addEntry(blog, QStringLiteral("Post"), body);
    entry->setEditMode(mode);
    // A format of its own: its formatter says whether the rich editor may edit.
    entry->setFormat(QStringLiteral("Textile"));
    Draft* draft = DraftController::sharedInstance().openDraft(entry);
    draft->window()->show();
    draft->window()->activateWindow();
    return draft;
}

void tst_DraftInsertions::focus(Draft* draft, const QString& where)
{
    QWidget* target = where == "rich"     ? DraftEditor::widgetOf(richEditor(draft))
                      : where == "source" ? static_cast<QWidget*>(sourceView(draft))
                                          : static_cast<QWidget*>(draft->layout().titleField());
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
}

void tst_DraftInsertions::linkTemplate_data()
{
    QTest::addColumn<QString>("linkTemplate");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    QTest::newRow("each once") << "\"$text$\":$url$"
                               << "words"
                               << ""
                               << "http://e.example/"
                               << "\"words\":http://e.example/";
    QTest::newRow("each twice, title dropped") << "$text$ $url$ $text$ $url$"
                                               << "a"
                                               << "ignored"
                                               << "u"
                                               << "a u a u";
    // One pass: placeholders a value brings stay as they are.
    QTest::newRow("placeholders in the text")
        << "<a href=\"$url$\" title=\"$title$\">$text$</a>"
        << "$url$ and $title$"
        << "T"
        << "http://e.example/"
        << "<a href=\"http://e.example/\" title=\"T\">$url$ and $title$</a>";
    // Values in attributes cannot end them; the selection stays as it is.
    QTest::newRow("quotes") << "<a href=\"$url$\" title=\"$title$\">$text$</a>"
                            << "<b>bold</b>"
                            << "Say \"hi\" <now>"
                            << "http://e.example/?a=1&amp;b=\"2\""
                            << "<a href=\"http://e.example/?a=1&amp;b=&quot;2&quot;\" title=\"Say "
                               "&quot;hi&quot; &lt;now>\"><b>bold</b></a>";
    QTest::newRow("lone dollar") << "$ $text$ $5"
                                 << "x"
                                 << ""
                                 << "u"
                                 << "$ x $5";
}

void tst_DraftInsertions::linkTemplate()
{
    QFETCH(QString, linkTemplate);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QCOMPARE(DraftInsertions::applyLinkTemplate(linkTemplate, text, title, address), expected);
}

void tst_DraftInsertions::pictureAddressIsDecodedOnceAndEscapedOnce_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("address");
    // The clipboard's address comes XML-encoded: "&" must reach the server as "&".
    QTest::newRow("ampersand") << "http://e.example/a.png?x=1&amp;y=2"
                               << "http://e.example/a.png?x=1&y=2";
    QTest::newRow("fragment") << "http://e.example/a.png#top"
                              << "http://e.example/a.png#top";
    QTest::newRow("escape kept") << "http://e.example/my%20cat.png"
                                 << "http://e.example/my%20cat.png";
    QTest::newRow("space") << "http://e.example/my cat.png"
                           << "http://e.example/my%20cat.png";
}

void tst_DraftInsertions::pictureAddressIsDecodedOnceAndEscapedOnce()
{
    QFETCH(QString, clipboard);
    QFETCH(QString, address);
    QCOMPARE(DraftInsertions::pictureAddress(clipboard), address);
}

void tst_DraftInsertions::insertionsFollowTheFocus_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("rich editor") << "rich";
    QTest::newRow("source view") << "source";
    QTest::newRow("title field") << "title";
}

void tst_DraftInsertions::insertionsFollowTheFocus()
{
    QFETCH(QString, where);
    Draft* draft = openDraft(QStringLiteral("<p>Body</p>"),
                             where == "rich" ? Draft::RichMode : Draft::SourceMode);
    focus(draft, where);
    RVTextView* source = sourceView(draft);
    FakeRichEditor* rich = richEditor(draft);
    const QString before = source->string();

    // A link from the link tool.
    const RVURLPtr link = RVURL::create(QStringLiteral("http://e.example/?a=1&amp;b=2"));
    link->setTitle(QStringLiteral("Here"));
    link->setTarget(0);
    link->setAttributes(RVAttributeList{});
    draft->insertURL(*link, QStringLiteral("words"));
    if (where == "rich") {
        QCOMPARE(rich->links.size(), 1);
        QCOMPARE(rich->links.first().href, link->href());
        QCOMPARE(
            rich->links.first().attributes,
            (QList<QPair<QString, QString>>{{QStringLiteral("title"), QStringLiteral("Here")}}));
        QCOMPARE(rich->linkTexts, QStringList{"words"});
    } else if (where == "source") {
        QCOMPARE(
            source->string(),
            QStringLiteral("<a href=\"http://e.example/?a=1&amp;b=2\" title=\"Here\">words</a>") +
                before);
    } else {
        QCOMPARE(source->string(), before);
        QVERIFY(rich->links.isEmpty());
    }

    // A picture whose address is on the clipboard: fetched, counted as
    // uploaded there, kept by the draft without being listed.
    focus(draft, where);
    const QString beforePicture = source->string();
    QGuiApplication::clipboard()->setText(QStringLiteral("http://e.example/pic.png?x=1&y=2#top"));
    draft->insertImageWithClipboard();
    if (where == "title") {
        QCoreApplication::processEvents();
        QVERIFY(m_downloads.asked.isEmpty());
        QCOMPARE(source->string(), beforePicture);
        DraftController::sharedInstance().close(draft);
        return;
    }
    QTRY_COMPARE(m_downloads.asked.size(), 1);
    QCOMPARE(m_downloads.asked.first().toString(QUrl::FullyEncoded),
             QStringLiteral("http://e.example/pic.png?x=1&y=2#top"));
    if (where == "rich") {
        QTRY_COMPARE(rich->inserted.size(), 1);
        const AttachmentPtr picture = rich->inserted.first();
        QVERIFY(draft->isTemporaryAttachment(picture->uniqueID()));
        QVERIFY(draft->attachmentForKey(picture->uniqueID()));
        QCOMPARE(picture->uploadPath(), QStringLiteral("http://e.example/pic.png?x=1&y=2#top"));
    } else {
        QTRY_VERIFY(source->string() != beforePicture);
        QVERIFY2(source->string().contains(
                     QStringLiteral("<img src=\"http://e.example/pic.png?x=1&y=2#top\"")),
                 qPrintable(source->string()));
        // The markup is plain text: the picture is on a server.
        QVERIFY(source->runs().linkRuns().isEmpty());
    }
    QVERIFY(draft->entry()->attachments().value_or(QStringList()).isEmpty());
    DraftController::sharedInstance().close(draft);
}

void tst_DraftInsertions::aLinkGoesThroughTheFormatsTemplate()
{
    m_formatter.linkTemplate = QStringLiteral("\"$text$\":$url$ ($title$) $text$");
    Draft* draft = openDraft(QStringLiteral("see this"), Draft::SourceMode);
    focus(draft, "source");
    RVTextView* source = sourceView(draft);
    source->setSelectedRange(4, 4);
    const RVURLPtr link = RVURL::create(QStringLiteral("http://e.example/"));
    link->setTitle(QStringLiteral("A \"t\""));
    draft->insertURL(*link, QStringLiteral("this"));
    QCOMPARE(source->string(),
             QStringLiteral("see \"this\":http://e.example/ (A &quot;t&quot;) this"));
    DraftController::sharedInstance().close(draft);
}

void tst_DraftInsertions::clipboardLinkNeedsASelection()
{
    Draft* draft = openDraft(QStringLiteral("see this"), Draft::SourceMode);
    focus(draft, "source");
    RVTextView* source = sourceView(draft);
    QGuiApplication::clipboard()->setText(QStringLiteral("e.example/page?a=1&b=2"));
    // Nothing selected: the link tool, and nothing inserted.
    source->setSelectedRange(8, 0);
    draft->insertURLWithClipboard();
    URLToolPanel* panel = RVURLTool::sharedInstance().panel();
    QTRY_VERIFY(panel->isVisible());
    QVERIFY(panel->text().isNull());
    QCOMPARE(source->string(), QStringLiteral("see this"));
    panel->hide();
    // Selected: the clipboard's address around it.
    focus(draft, "source");
    source->setSelectedRange(4, 4);
    draft->insertURLWithClipboard();
    QCOMPARE(source->string(),
             QStringLiteral("see <a href=\"http://e.example/page?a=1&amp;b=2\">this</a>"));
    DraftController::sharedInstance().close(draft);
}

void tst_DraftInsertions::aReadOnlyRichEditorSendsTheLinkToolToTheSource()
{
    m_formatter.editable = false;
    Draft* draft = openDraft(QStringLiteral("<p>Body</p>"), Draft::RichMode);
    draft->openURLTool();
    QTRY_COMPARE(draft->mode(), int(Draft::SourceMode));
    QTRY_VERIFY(RVURLTool::sharedInstance().panel()->isVisible());
    DraftController::sharedInstance().close(draft);
}

void tst_DraftInsertions::theMediaBrowserGoesToTheFocusedEditorElseTheMainOne()
{
    Draft* draft = openDraft(QStringLiteral("<p>Body</p>"), Draft::SourceMode);
    focus(draft, "title");
    QCOMPARE(draft->insertions().viewForImportedMedia(), draft->editor(Draft::SourceMode, false));
    focus(draft, "source");
    QCOMPARE(draft->insertions().viewForImportedMedia(),
             static_cast<DraftEditor*>(sourceView(draft)));
    // The Import Media command itself waits for the media browser.
    QVERIFY(!draft->actions().mediaAction()->isEnabled());
    DraftController::sharedInstance().close(draft);
}

QTEST_MAIN(tst_DraftInsertions)
#include "tst_draftinsertions.moc"
