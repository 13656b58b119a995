#include "Account.h"
#include "AccountList.h"
#include "Blog.h"
#include "BlogChooser.h"
#include "BlogController.h"
#include "BusBounds.h"
#include "DraftRegistry.h"
#include "Entry.h"
#include "ModelNotifications.h"
#include "NotificationCenter.h"
#include "OutsideDraftQueue.h"
#include "OutsideRequests.h"
#include "RecordingDrafts.h"
#include "SingleInstance.h"
#include "Template.h"
#include "TestSecretService.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

using namespace plumet::test;

class tst_OutsideRequests : public QObject {
    Q_OBJECT
private slots:
    void theLaunchHoldsOnlySoManyWaiting();
    void feedReaderItemsWaitTheirTurnOverTheBus();
    void outsideAddressesMakeADraftOrAreRefused_data();
    void outsideAddressesMakeADraftOrAreRefused();
    void aBurstOfRefusalsIsOneNotice();
};

namespace {

// A main window over one account with one blog, "Notes", whose drafts are
// recorded instead of opened.
struct OneBlogWorld {
    OneBlogWorld()
    {
        auto account = Account::create();
        account->setTitle(QStringLiteral("Home"));
        blog->setUniqueID(QStringLiteral("1"));
        blog->setTitle(QStringLiteral("Notes"));
        account->addBlog(blog);
        accounts.insertAccount(account, -1);
        DraftRegistry::setSharedInstance(&drafts);
        window = std::make_unique<BlogController>(accounts, nullptr, &defaults);
        window->start();
    }
    ~OneBlogWorld() { DraftRegistry::setSharedInstance(nullptr); }

    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("plumet.conf"))};
    AccountList accounts;
    std::shared_ptr<Blog> blog = std::make_shared<Blog>();
    RecordingDrafts drafts;
    std::unique_ptr<BlogController> window;
};

// The notice that refuses something from outside, while it shows.
QMessageBox* refusalNotice()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible() && box->objectName() == QLatin1String("outsideRefusal"))
            return box;
    }
    return nullptr;
}

bool holdsDirectionControls(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
               (u >= 0x2066 && u <= 0x2069);
    });
}

} // namespace

void tst_OutsideRequests::theLaunchHoldsOnlySoManyWaiting()
{
    QStringList opened;
    QObject observer;
    NotificationCenter::sharedInstance().observe(
        QString::fromLatin1(ModelNotifications::findAndOpenEntry), &observer,
        [&opened](const Notification& n) {
            opened << n.userInfo.value(QStringLiteral("entry")).toString();
        });
    OutsideRequests requests;
    // A flood before the launch has finished: the first ones wait, in order,
    // the rest are dropped.
    for (int i = 0; i < BusBounds::MaxWaitingRequests + 8; ++i)
        requests.openUrl(QStringLiteral("x-blogpost:e%1@a").arg(i));
    QVERIFY(requests.hasWaiting());
    QVERIFY(opened.isEmpty());
    requests.startHandling();
    QCOMPARE(opened.size(), BusBounds::MaxWaitingRequests);
    QCOMPARE(opened.first(), QStringLiteral("e0"));
    QCOMPARE(opened.last(), QStringLiteral("e%1").arg(BusBounds::MaxWaitingRequests - 1));
    QVERIFY(!requests.hasWaiting());

    // So do big texts, by the characters they hold.
    OutsideRequests later;
    const QString text(BusBounds::MaxTextLength, u't');
    for (qsizetype i = 0; i < BusBounds::MaxWaitingCharacters / BusBounds::MaxTextLength; ++i)
        later.newDraftWithText(text);
    later.openUrl(QStringLiteral("x-blogpost:over@a"));
    later.startHandling();
    QCOMPARE(opened.size(), BusBounds::MaxWaitingRequests);
    // Once running, each is handled as it comes.
    later.openUrl(QStringLiteral("x-blogpost:now@a"));
    QCOMPARE(opened.last(), QStringLiteral("now"));
}

// A feed reader sends two items over the session bus while the chooser of
// an earlier one is open: both become drafts, in the order they were sent.
void tst_OutsideRequests::feedReaderItemsWaitTheirTurnOverTheBus()
{
    OneBlogWorld world;
    BlogController& window = *world.window;
    RecordingDrafts& drafts = world.drafts;

    SingleInstance instance;
    instance.setLockPath(world.folder.filePath(QStringLiteral("plumet.lock")));
    QCOMPARE(instance.claim({}), SingleInstance::Claim::Owner);
    OutsideRequests requests;
    requests.setBlogController(&window);
    requests.startHandling();
    connect(&instance, &SingleInstance::urlReceived, &requests, &OutsideRequests::openUrl);
    connect(&instance, &SingleInstance::itemReceived, &requests,
            &OutsideRequests::newDraftWithItem);
    connect(&instance, &SingleInstance::newDraftTooLarge, &requests,
            &OutsideRequests::refuseTooLargeDraft);

    QDBusConnection reader =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("reader"));
    const auto call = [&reader](const QString& method, const QVariant& argument) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QLatin1String(SingleInstance::serviceName), QLatin1String(SingleInstance::objectPath),
            QStringLiteral("org.plumet.Application"), method);
        message << argument;
        return reader.asyncCall(message);
    };
    call(QStringLiteral("OpenUrl"), QStringLiteral("plumet3:?t=From%20the%20browser"));
    QTRY_VERIFY(window.blogChooser());
    BlogChooser* chooser = window.blogChooser();
    const auto item = [](const QString& title) {
        return QVariant::fromValue(
            QVariantMap{{QStringLiteral("title"), title},
                        {QStringLiteral("url"), QStringLiteral("https://feed.example/item")}});
    };
    QDBusPendingCall first = call(QStringLiteral("NewDraftWithItem"), item(QStringLiteral("One")));
    QDBusPendingCall second = call(QStringLiteral("NewDraftWithItem"), item(QStringLiteral("Two")));
    QTRY_VERIFY(first.isFinished() && second.isFinished());
    QCOMPARE(first.reply().type(), QDBusMessage::ReplyMessage);
    QCOMPARE(second.reply().type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(window.outsideDrafts()->size(), 3);
    QCOMPARE(window.blogChooser(), chooser);
    for (int i = 0; i < 3; ++i) {
        QTRY_VERIFY(window.blogChooser());
        window.blogChooser()->accept();
    }
    QStringList titles;
    for (Entry* entry : drafts.opened)
        titles << entry->title();
    QCOMPARE(titles, QStringList({QStringLiteral("From the browser"), QStringLiteral("One"),
                                  QStringLiteral("Two")}));

    // An item of more than 4 MB of text is refused over the bus, and said.
    QDBusPendingCall huge =
        call(QStringLiteral("NewDraftWithItem"),
             QVariant::fromValue(QVariantMap{
                 {QStringLiteral("description"), QString(BusBounds::MaxTextLength + 1, u'x')}}));
    QTRY_VERIFY(huge.isFinished());
    QCOMPARE(huge.reply().errorName(), QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"));
    QTRY_VERIFY(window.findChild<QMessageBox*>(QStringLiteral("tooLargeNotice")));
    QCOMPARE(window.outsideDrafts()->size(), 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("reader"));
}

void tst_OutsideRequests::outsideAddressesMakeADraftOrAreRefused_data()
{
    // Each address: the draft it makes (its title and body, from a quote
    // template of "$title$" and "$quote$"), the stored post it opens, or the
    // words it is refused with.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("title"); // null: no draft
    QTest::addColumn<QString>("quote");
    QTest::addColumn<QString>("opened"); // "entry@account", or empty
    QTest::addColumn<QString>("said");   // the refusal's words, or empty

    QTest::newRow("new post") << "plumet3:?t=Case&s=x"
                              << "Case"
                              << "<p>x</p>"
                              << ""
                              << "";
    QTest::newRow("new post, scheme in capitals") << "PLUMET3:?t=Case&s=x"
                                                  << "Case"
                                                  << "<p>x</p>"
                                                  << ""
                                                  << "";
    QTest::newRow("new post, scheme in mixed case") << "Plumet3:t=Mixed"
                                                    << "Mixed"
                                                    << "<p></p>"
                                                    << ""
                                                    << "";
    QTest::newRow("stored post, scheme in capitals") << "X-BLOGPOST://e1@a1" << QString() << ""
                                                     << "e1@a1"
                                                     << "";
    QTest::newRow("stored post, scheme in mixed case") << "X-BlogPost:e2@a2" << QString() << ""
                                                       << "e2@a2"
                                                       << "";
    QTest::newRow("direction controls leave, escaped")
        << "plumet3:?t=%E2%80%AEexe.txt%E2%80%AC&s=a%E2%81%A6b%E2%81%A9%E2%80%8F"
        << "exe.txt"
        << "<p>ab</p>"
        << ""
        << "";
    QTest::newRow("direction controls leave, as sent")
        << QString::fromUtf8("PLUMET3:?t=\u202Eevil\u2067&s=\u200Fquote\u202A") << "evil"
        << "<p>quote</p>"
        << ""
        << "";
    QTest::newRow("bad escapes stay as sent") << "plumet3:?t=100%&s=%zz%E2%80"
                                              << "100%"
                                              << "<p>%zz%E2%80</p>"
                                              << ""
                                              << "";
    QTest::newRow("a link with two at signs") << "x-blogpost://odd@two@ats" << QString() << ""
                                              << ""
                                              << "“x-blogpost://odd@two@ats” names no stored post";
    QTest::newRow("a link without an at sign") << "X-BLOGPOST:nothing" << QString() << ""
                                               << ""
                                               << "“X-BLOGPOST:nothing” names no stored post";
    QTest::newRow("another scheme") << "https://example.com/post" << QString() << ""
                                    << ""
                                    << "“https://example.com/post” is no address plumet opens";
    QTest::newRow("refused, shown without its direction controls")
        << QString::fromUtf8("mailto:me@\u202Egro.elpmaxe") << QString() << ""
        << ""
        << "“mailto:me@gro.elpmaxe” is no address plumet opens";
}

void tst_OutsideRequests::outsideAddressesMakeADraftOrAreRefused()
{
    QFETCH(QString, address);
    QFETCH(QString, title);
    QFETCH(QString, quote);
    QFETCH(QString, opened);
    QFETCH(QString, said);

    OneBlogWorld world;
    auto quoting = std::make_shared<Template>();
    quoting->setTitle(QStringLiteral("$title$"));
    quoting->setBody(QStringLiteral("$quote$"));
    world.blog->setQuoteTemplate(quoting);
    BlogController& window = *world.window;
    RecordingDrafts& drafts = world.drafts;
    QStringList asked;
    QObject observer;
    NotificationCenter::sharedInstance().observe(
        QString::fromLatin1(ModelNotifications::findAndOpenEntry), &observer,
        [&asked](const Notification& n) {
            asked << n.userInfo.value(QStringLiteral("entry")).toString() + QLatin1Char('@') +
                         n.userInfo.value(QStringLiteral("account")).toString();
        });

    OutsideRequests requests;
    requests.setBlogController(&window);
    requests.startHandling();
    requests.openUrl(address);

    if (!title.isNull()) {
        QTRY_VERIFY(window.blogChooser());
        window.blogChooser()->accept();
        QTRY_COMPARE(drafts.opened.size(), 1);
        QCOMPARE(drafts.opened.first()->title(), title);
        QCOMPARE(drafts.opened.first()->body(),
                 QStringLiteral("<p>&nbsp;</p>\n") + quote + QStringLiteral("\n<p>&nbsp;</p>"));
    } else {
        QVERIFY(!window.blogChooser());
        QCOMPARE(window.outsideDrafts()->size(), 0);
    }
    QCOMPARE(asked, opened.isEmpty() ? QStringList() : QStringList{opened});
    QMessageBox* notice = refusalNotice();
    if (said.isEmpty()) {
        QVERIFY2(!notice, notice ? qPrintable(notice->informativeText()) : "");
    } else {
        QVERIFY(notice);
        QVERIFY2(notice->informativeText().contains(said), qPrintable(notice->informativeText()));
        QVERIFY(!holdsDirectionControls(notice->informativeText()));
        notice->close();
    }
    QTRY_VERIFY(!refusalNotice());
}

// A page that sends address after address gets one notice, counting them.
void tst_OutsideRequests::aBurstOfRefusalsIsOneNotice()
{
    OutsideRequests requests;
    requests.startHandling();
    for (int i = 0; i < 5; ++i)
        requests.openUrl(QStringLiteral("javascript:alert(%1)").arg(i));
    int notices = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        notices += widget->isVisible() && widget->objectName() == QLatin1String("outsideRefusal");
    QCOMPARE(notices, 1);
    QMessageBox* notice = refusalNotice();
    QVERIFY(notice);
    QVERIFY2(notice->informativeText().contains(QStringLiteral("javascript:alert(4)")),
             qPrintable(notice->informativeText()));
    QVERIFY2(notice->informativeText().contains(QStringLiteral("5 addresses in all")),
             qPrintable(notice->informativeText()));
    notice->close();
    // Once it is closed, the next one is said anew.
    QTRY_VERIFY(!refusalNotice());
    requests.openUrl(QStringLiteral("ftp://example.com/"));
    QVERIFY(refusalNotice());
    QVERIFY(!refusalNotice()->informativeText().contains(QStringLiteral("in all")));
    refusalNotice()->close();
}

PLUMET_SECRET_SERVICE_WIDGETS_TEST_MAIN(tst_OutsideRequests)
#include "tst_outsiderequests.moc"
