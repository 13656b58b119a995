#include "Account.h"
#include "AccountController.h"
#include "Attachment.h"
#include "BlogController.h"
#include "ScriptableAttachments.h"
#include "ScriptingService.h"
#include "TestSecretService.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An attachment library held in memory.
class Library : public ScriptableAttachments {
public:
    QList<AttachmentPtr> items;
    QList<AttachmentPtr> attachments() const override { return items; }
    void addAttachment(const AttachmentPtr& attachment) override { items.append(attachment); }
    void removeAttachment(const AttachmentPtr& attachment) override { items.removeAll(attachment); }
};

AttachmentPtr attachment(const QString& path, int type)
{
    auto made = std::make_shared<Attachment>();
    made->setFilePath(path);
    made->setFileType(type);
    return made;
}

AccountPtr account(const QString& title, const QString& url)
{
    AccountPtr made = Account::create();
    made->setTitle(title);
    made->setUrl(url);
    made->setUsername(QStringLiteral("writer"));
    return made;
}

} // namespace

class tst_ScriptingService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void accountsGoOutWithoutSecrets();
    void accountsAreInsertedWhereAsked();
    void wholeListReplaceIsRefused_data();
    void wholeListReplaceIsRefused();
    void indexesOutsideTheListsAreInvalid_data();
    void indexesOutsideTheListsAreInvalid();
    void mediaListsFilterTheLibrary();
    void selectionWithNothingSelected_data();
    void selectionWithNothingSelected();
    void propertiesOverTheirBoundsAreRefused_data();
    void propertiesOverTheirBoundsAreRefused();
    void insertedFilesAreTypedByWhatTheyHold_data();
    void insertedFilesAreTypedByWhatTheyHold();
    void cleanupTestCase();

private:
    QDBusMessage call(const QString& method, const QVariantList& arguments = {});
    QStringList accountTitles();

    QDBusConnection m_client = QDBusConnection(QString());
    QTemporaryDir m_files;
    std::unique_ptr<ScriptingService> m_service;
    std::unique_ptr<BlogController> m_window;
    Library m_library;
};

void tst_ScriptingService::initTestCase()
{
    m_service = std::make_unique<ScriptingService>();
    QVERIFY(m_service->registerObject());
    // Another connection calls, as a script would; this loop answers.
    m_client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
    QVERIFY(m_client.isConnected());
    AccountController& accounts = AccountController::sharedInstance();
    accounts.insertAccount(
        account(QStringLiteral("First"),
                QStringLiteral("https://writer:secret@first.example/xmlrpc.php")),
        -1);
    accounts.insertAccount(
        account(QStringLiteral("Second"), QStringLiteral("https://second.example/xmlrpc.php")), -1);
    m_window = std::make_unique<BlogController>(accounts.accountList());
    m_service->setBlogController(m_window.get());
    ScriptableAttachments::setSharedInstance(&m_library);
    m_library.items = {attachment(QStringLiteral("/p/a.jpg"), Attachment::ImageFile),
                       attachment(QStringLiteral("/p/b.mov"), Attachment::MovieFile),
                       attachment(QStringLiteral("/p/c.png"), Attachment::ImageFile)};
}

void tst_ScriptingService::insertedFilesAreTypedByWhatTheyHold_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("type");      // of the attachment added; -1: refused
    QTest::addColumn<QString>("words"); // of the refusal
    QTest::newRow("words") << "notes.txt" << QByteArray("words\n") << int(Attachment::OtherFile)
                           << "";
    QTest::newRow("words named as a picture")
        << "notes.jpg" << QByteArray("words\n") << -1
        << "\u201cnotes.jpg\u201d is named as a picture, but holds a plain text document.";
    QTest::newRow("empty") << "empty.png" << QByteArray("") << -1
                           << "\u201cempty.png\u201d is empty: there is nothing in it to attach.";
    QTest::newRow("missing") << "gone.png" << QByteArray() << -1
                             << "\u201cgone.png\u201d was not found.";
}

void tst_ScriptingService::insertedFilesAreTypedByWhatTheyHold()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, type);
    QFETCH(QString, words);
    const QString path = m_files.filePath(name);
    if (!bytes.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    const QList<AttachmentPtr> before = m_library.items;
    const QDBusMessage reply = call(QStringLiteral("InsertAttachment"),
                                    {QVariant(QVariantMap{{QStringLiteral("path"), path}})});
    if (type < 0) {
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorMessage(), words);
        QCOMPARE(m_library.items, before);
        return;
    }
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(m_library.items.size(), before.size() + 1);
    QCOMPARE(m_library.items.last()->fileType().value_or(-2), type);
    m_library.items = before;
}

void tst_ScriptingService::cleanupTestCase()
{
    ScriptableAttachments::setSharedInstance(nullptr);
    m_window.reset();
    m_service.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
}

QDBusMessage tst_ScriptingService::call(const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QDBusConnection::sessionBus().baseService(), QLatin1String(ScriptingService::objectPath),
        QStringLiteral("org.plumet.Scripting"), method);
    message.setArguments(arguments);
    QDBusPendingCall pending = m_client.asyncCall(message);
    if (!QTest::qWaitFor([&pending] { return pending.isFinished(); }, 10000))
        return {};
    return pending.reply();
}

QStringList tst_ScriptingService::accountTitles()
{
    QStringList titles;
    for (const AccountPtr& a : AccountController::sharedInstance().accounts())
        titles << a->title();
    return titles;
}

void tst_ScriptingService::accountsGoOutWithoutSecrets()
{
    const QDBusMessage reply = call(QStringLiteral("Accounts"));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    const QVariantList list = qdbus_cast<QVariantList>(reply.arguments().value(0));
    QCOMPARE(list.size(), 2);
    const QVariantMap first = qdbus_cast<QVariantMap>(list.first());
    QCOMPARE(first.value(QStringLiteral("title")).toString(), QStringLiteral("First"));
    QCOMPARE(first.value(QStringLiteral("url")).toString(),
             QStringLiteral("https://first.example/xmlrpc.php"));
    for (const QVariant& value : list) {
        const QVariantMap map = qdbus_cast<QVariantMap>(value);
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            QVERIFY(!it.key().contains(QLatin1String("password"), Qt::CaseInsensitive));
            QVERIFY(!it.value().toString().contains(QLatin1String("secret")));
        }
    }
    const QDBusMessage one = call(QStringLiteral("AccountAt"), {1});
    QCOMPARE(
        qdbus_cast<QVariantMap>(one.arguments().value(0)).value(QStringLiteral("title")).toString(),
        QStringLiteral("Second"));
}

void tst_ScriptingService::accountsAreInsertedWhereAsked()
{
    const auto properties = [](const char* title) {
        return QVariant(QVariantMap{{QStringLiteral("title"), QString::fromLatin1(title)},
                                    {QStringLiteral("url"), QStringLiteral("https://n.example/")}});
    };
    QCOMPARE(call(QStringLiteral("InsertAccount"), {properties("Front")}).type(),
             QDBusMessage::ReplyMessage);
    QCOMPARE(call(QStringLiteral("AddAccount"), {properties("End")}).type(),
             QDBusMessage::ReplyMessage);
    QCOMPARE(call(QStringLiteral("InsertAccountAt"), {properties("Middle"), 2}).type(),
             QDBusMessage::ReplyMessage);
    QCOMPARE(accountTitles(), QStringList({QStringLiteral("Front"), QStringLiteral("First"),
                                           QStringLiteral("Middle"), QStringLiteral("Second"),
                                           QStringLiteral("End")}));
    // Removing outside the list does nothing; inside, it removes that one.
    QCOMPARE(call(QStringLiteral("RemoveAccountAt"), {99}).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(accountTitles().size(), 5);
    call(QStringLiteral("RemoveAccountAt"), {2});
    call(QStringLiteral("RemoveAccountAt"), {0});
    call(QStringLiteral("RemoveAccountAt"), {2});
    QCOMPARE(accountTitles(), QStringList({QStringLiteral("First"), QStringLiteral("Second")}));
}

void tst_ScriptingService::wholeListReplaceIsRefused_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("text");
    QTest::newRow("accounts") << "SetAccounts"
                              << "Accounts cannot be replaced.";
    QTest::newRow("attachments") << "SetAttachments"
                                 << "Invalid action.";
    QTest::newRow("images") << "SetImages"
                            << "Invalid action.";
    QTest::newRow("movies") << "SetMovies"
                            << "Invalid action.";
}

void tst_ScriptingService::wholeListReplaceIsRefused()
{
    QFETCH(QString, method);
    QFETCH(QString, text);
    const QStringList before = accountTitles();
    const int media = int(m_library.items.size());
    const QDBusMessage reply = call(method, {QVariant::fromValue(QVariantList())});
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), QStringLiteral("org.plumet.Scripting.Error1000"));
    QCOMPARE(reply.errorMessage(), text);
    QCOMPARE(accountTitles(), before);
    QCOMPARE(int(m_library.items.size()), media);
}

void tst_ScriptingService::indexesOutsideTheListsAreInvalid_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("index");
    QTest::newRow("account element") << "AccountAt" << 2;
    QTest::newRow("negative account element") << "AccountAt" << -1;
    QTest::newRow("attachment element") << "AttachmentAt" << 3;
    QTest::newRow("image element") << "ImageAt" << 2;
    QTest::newRow("movie element") << "MovieAt" << 1;
    QTest::newRow("remove attachment") << "RemoveAttachmentAt" << 3;
    QTest::newRow("remove image") << "RemoveImageAt" << -1;
    QTest::newRow("remove movie") << "RemoveMovieAt" << 1;
}

void tst_ScriptingService::indexesOutsideTheListsAreInvalid()
{
    QFETCH(QString, method);
    QFETCH(int, index);
    const int media = int(m_library.items.size());
    const QDBusMessage reply = call(method, {index});
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), QStringLiteral("org.plumet.Scripting.Error1000"));
    QCOMPARE(reply.errorMessage(), QStringLiteral("Invalid action."));
    QCOMPARE(int(m_library.items.size()), media);
}

void tst_ScriptingService::mediaListsFilterTheLibrary()
{
    const auto names = [this](const QString& method) {
        QStringList result;
        for (const QVariant& v : qdbus_cast<QVariantList>(call(method).arguments().value(0)))
            result << qdbus_cast<QVariantMap>(v).value(QStringLiteral("name")).toString();
        return result;
    };
    QCOMPARE(
        names(QStringLiteral("Attachments")),
        QStringList({QStringLiteral("a.jpg"), QStringLiteral("b.mov"), QStringLiteral("c.png")}));
    QCOMPARE(names(QStringLiteral("Images")),
             QStringList({QStringLiteral("a.jpg"), QStringLiteral("c.png")}));
    QCOMPARE(names(QStringLiteral("Movies")), QStringList{QStringLiteral("b.mov")});
    // The second image is the library's third attachment.
    QCOMPARE(call(QStringLiteral("RemoveImageAt"), {1}).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(names(QStringLiteral("Attachments")),
             QStringList({QStringLiteral("a.jpg"), QStringLiteral("b.mov")}));
    // Without a path there is nothing to add.
    const QDBusMessage refused = call(QStringLiteral("InsertImage"), {QVariant(QVariantMap())});
    QCOMPARE(refused.errorName(), QStringLiteral("org.plumet.Scripting.Error1000"));
}

void tst_ScriptingService::selectionWithNothingSelected_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("text");
    QTest::newRow("account") << "SelectedAccount"
                             << "No account has been selected.";
    QTest::newRow("blog") << "SelectedBlog"
                          << "No blog has been selected.";
    QTest::newRow("posts") << "SelectedEntries"
                           << "No post has been selected.";
}

void tst_ScriptingService::selectionWithNothingSelected()
{
    QFETCH(QString, method);
    QFETCH(QString, text);
    AccountController::sharedInstance().setSelectedAccount(nullptr);
    const QDBusMessage reply = call(method);
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), QStringLiteral("org.plumet.Scripting.Error1001"));
    QCOMPARE(reply.errorMessage(), text);
    // From C++ the same error is kept for the caller.
    QMetaObject::invokeMethod(m_service.get(), method.toLatin1().constData());
    QVERIFY(m_service->lastError());
    QCOMPARE(m_service->lastError()->number, 1001);
    QCOMPARE(m_service->lastError()->text, text);
}

void tst_ScriptingService::propertiesOverTheirBoundsAreRefused_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QString>("bound");
    QVariantMap many;
    for (int i = 0; i < 17; ++i)
        many.insert(QStringLiteral("k%1").arg(i), QStringLiteral("v"));
    QTest::newRow("an account of too many properties")
        << "AddAccount" << many << "more than 16 fields";
    QTest::newRow("an account title too long")
        << "InsertAccount" << QVariantMap{{QStringLiteral("title"), QString(4097, u't')}}
        << "longer than 4096 characters";
    // Within the characters of a field, over the bytes of a path.
    QTest::newRow("an image path too long")
        << "InsertImage"
        << QVariantMap{{QStringLiteral("path"), QStringLiteral("/") + QString(2100, QChar(0xE9))}}
        << "longer than 4096 bytes";
}

void tst_ScriptingService::propertiesOverTheirBoundsAreRefused()
{
    QFETCH(QString, method);
    QFETCH(QVariantMap, properties);
    QFETCH(QString, bound);
    const QStringList accounts = accountTitles();
    const int media = int(m_library.items.size());
    const QDBusMessage reply = call(method, {QVariant(properties)});
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"));
    QVERIFY2(reply.errorMessage().contains(bound), qPrintable(reply.errorMessage()));
    QCOMPARE(accountTitles(), accounts);
    QCOMPARE(int(m_library.items.size()), media);
}

int main(int argc, char** argv)
{
    plumet::test::ensurePrivateSessionBus(argc, argv);
    QApplication app(argc, argv);
    tst_ScriptingService test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scriptingservice.moc"
