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
};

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
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("plumet.conf")));
    AccountList accounts;
    auto account = Account::create();
    account->setTitle(QStringLiteral("Home"));
    auto blog = std::make_shared<Blog>();
    blog->setUniqueID(QStringLiteral("1"));
    blog->setTitle(QStringLiteral("Notes"));
    account->addBlog(blog);
    accounts.insertAccount(account, -1);
    RecordingDrafts drafts;
    DraftRegistry::setSharedInstance(&drafts);
    BlogController window(accounts, nullptr, &defaults);
    window.start();

    SingleInstance instance;
    instance.setLockPath(folder.filePath(QStringLiteral("plumet.lock")));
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
    DraftRegistry::setSharedInstance(nullptr);
}

PLUMET_SECRET_SERVICE_WIDGETS_TEST_MAIN(tst_OutsideRequests)
#include "tst_outsiderequests.moc"
