#include "Blog.h"
#include "Entry.h"
#include "PublishQuestionPrompter.h"

#include <QAbstractButton>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

// The question before publishing again a post whose last publish was cut
// short, as the user meets it.
class tst_PublishQuestion : public QObject {
    Q_OBJECT
private slots:
    void theBoxSaysWhatItAsks();
    void answersFromTheBox_data();
    void answersFromTheBox();
};

namespace {

QAbstractButton* buttonNamed(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

void tst_PublishQuestion::theBoxSaysWhatItAsks()
{
    QMainWindow window;
    window.show();
    PublishQuestionPrompter prompter(&window);
    auto blog = std::make_shared<Blog>();
    const EntryPtr entry = Entry::create();
    entry->setTitle(QStringLiteral("Spring walks"));
    blog->addEntry(entry);
    bool answered = false;
    prompter.askToPublishAgain(*entry, [&](PublishPrompter::Answer) { answered = true; });
    QMessageBox* box = prompter.currentQuestion();
    QVERIFY(box);
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(box->parentWidget(), &window);
    QCOMPARE(box->text(), QStringLiteral("This post may already be on the server."));
    QVERIFY2(box->informativeText().contains(QLatin1String("\"Spring walks\"")),
             qPrintable(box->informativeText()));
    QStringList labels;
    for (QAbstractButton* button : box->buttons())
        labels << button->text();
    labels.sort();
    QCOMPARE(labels, QStringList({QStringLiteral("Cancel"), QStringLiteral("Look on Server"),
                                  QStringLiteral("Publish Anyway")}));
    // The safe choices: Return looks, Escape cancels.
    QCOMPARE(box->defaultButton(), buttonNamed(box, QStringLiteral("Look on Server")));
    QCOMPARE(box->escapeButton(), buttonNamed(box, QStringLiteral("Cancel")));
    QVERIFY(!answered);
    box->escapeButton()->click();
    QTRY_VERIFY(answered);
}

void tst_PublishQuestion::answersFromTheBox_data()
{
    using Answer = PublishPrompter::Answer;
    QTest::addColumn<QString>("how"); // a button's text, or a key
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("shown"); // the blog brought forward
    QTest::newRow("Look on Server") << "Look on Server" << int(Answer::LookOnServer) << true;
    QTest::newRow("Publish Anyway") << "Publish Anyway" << int(Answer::PublishAnyway) << false;
    QTest::newRow("Cancel") << "Cancel" << int(Answer::Cancel) << false;
    QTest::newRow("Return") << "Return" << int(Answer::LookOnServer) << true;
    QTest::newRow("Escape") << "Escape" << int(Answer::Cancel) << false;
}

void tst_PublishQuestion::answersFromTheBox()
{
    QFETCH(QString, how);
    QFETCH(int, expected);
    QFETCH(bool, shown);
    QMainWindow window;
    window.show();
    PublishQuestionPrompter prompter(&window);
    QList<Blog*> showed;
    prompter.setShowBlog([&showed](Blog* blog) { showed << blog; });
    auto blog = std::make_shared<Blog>();
    const EntryPtr entry = Entry::create();
    entry->setTitle(QStringLiteral("Spring walks"));
    blog->addEntry(entry);
    QList<PublishPrompter::Answer> answers;
    prompter.askToPublishAgain(*entry, [&](PublishPrompter::Answer answer) {
        // The blog is forward before the road fetches its posts.
        QCOMPARE(showed.size(), shown ? 1 : 0);
        answers << answer;
    });
    QMessageBox* box = prompter.currentQuestion();
    QVERIFY(box);
    QVERIFY(QTest::qWaitForWindowExposed(box));
    if (how == QLatin1String("Return"))
        QTest::keyClick(box, Qt::Key_Return);
    else if (how == QLatin1String("Escape"))
        QTest::keyClick(box, Qt::Key_Escape);
    else
        buttonNamed(box, how)->click();
    QTRY_COMPARE(answers.size(), 1);
    QCOMPARE(int(answers.first()), expected);
    QCOMPARE(showed, shown ? QList<Blog*>{blog.get()} : QList<Blog*>());
    QTRY_VERIFY(!prompter.currentQuestion());
}

QTEST_MAIN(tst_PublishQuestion)
#include "tst_publishquestion.moc"
