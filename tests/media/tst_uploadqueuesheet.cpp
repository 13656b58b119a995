#include "Attachment.h"
#include "DarkPalette.h"
#include "ScreenshotSaver.h"
#include "TestSecretService.h"
#include "UploadJob.h"
#include "UploadQueue.h"
#include "UploadQueueSheet.h"
#include "UploadTesting.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The sheet in front of the attachments window's upload queue: the running
// upload's status lines and progress, Cancel on Escape that stops the
// transfer, the failure's message with OK on Return, and the status lines as
// new once it closes. Uploads go through the real road to loopback servers.
using namespace plumet::test;

namespace {

QString shown(const QLabel* label)
{
    // The sheet offers breaks in long words; they are not part of the text.
    return label->text().remove(QChar(0x200B));
}

// A blog server that takes a request whole, then says nothing until told to
// send the head of an answer of a known length; it notes when the client
// closes the connection.
class HeldServer : public QObject {
    Q_OBJECT
public:
    QTcpServer server;
    QPointer<QTcpSocket> socket;
    QByteArray request;
    bool closed = false;
    int connections = 0;

    bool listen()
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            socket = server.nextPendingConnection();
            ++connections;
            connect(socket, &QTcpSocket::readyRead, this, [this] { request += socket->readAll(); });
            connect(socket, &QTcpSocket::disconnected, this, [this] { closed = true; });
        });
        return server.listen(QHostAddress::LocalHost);
    }

    bool requestComplete() const { return request.contains("</methodCall>"); }

    // Announces 10 KB and sends the first 3 KB of them.
    void answerInPart()
    {
        QByteArray start = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<methodResponse>";
        start += QByteArray(3 * 1024 - start.size(), ' ');
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 10240\r\n\r\n");
        socket->write(start);
        socket->flush();
    }

    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/xmlrpc.php").arg(server.serverPort()));
    }
};

} // namespace

class tst_UploadQueueSheet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void uploadsInOrder();
    void secondFailsAndTheThirdIsNotSent();
    void failureWithoutMessage_data();
    void failureWithoutMessage();
    void escapeCancelsTheTransfer();
    void progressBarModes_data();
    void progressBarModes();
    void widthFollowsTheWindow();
    void closingTheWindowStopsTheQueue();
    void longMessagesWrap();
    void readsInADarkPalette();

private:
    AttachmentPtr makeAttachment(const QString& name, const QString& oldAddress = {});
    // The sheet's queue sends through the road, noting the names in their order.
    void sendThroughTheRoad(UploadQueue& queue);

    plumet::test::TestKeyring m_keyring;
    QTemporaryDir m_files;
    UploadRig m_rig;
    QMainWindow* m_window = nullptr;
    QStringList m_sent;
};

void tst_UploadQueueSheet::initTestCase()
{
    QString error;
    QVERIFY2(m_keyring.start(&error), qPrintable(error));
    QVERIFY(m_files.isValid());
    loadDrivers();
}

void tst_UploadQueueSheet::init()
{
    QVERIFY(m_rig.start(this));
    m_sent.clear();
    m_window = new QMainWindow;
    m_window->resize(800, 500);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_UploadQueueSheet::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_rig.stop();
}

AttachmentPtr tst_UploadQueueSheet::makeAttachment(const QString& name, const QString& oldAddress)
{
    return writtenAttachment(m_files.path(), name, oldAddress);
}

void tst_UploadQueueSheet::sendThroughTheRoad(UploadQueue& queue)
{
    queue.setSender(
        [this](const AttachmentPtr& attachment, UploadRoad::Done done, UploadRoad::Failed failed) {
            m_sent << attachment->fileName();
            m_rig.road->upload(attachment, std::move(done), std::move(failed), true);
        });
}

void tst_UploadQueueSheet::uploadsInOrder()
{
    const BlogSetup setup = makeBlog(QStringLiteral("Wordpress"), m_rig.server->url("/xmlrpc.php"));
    const QStringList names{"one.txt", "two.txt", "three.txt"};
    QList<AttachmentPtr> attachments;
    for (const QString& name : names) {
        attachments << makeAttachment(name);
        sendToBlog(*m_rig.accounts, *attachments.last(), setup);
        m_rig.server->enqueue(
            xmlrpcAnswer(QVariantMap{{"url", "http://blog.invalid/" + name}, {"file", name}}));
    }
    UploadQueue queue(*m_rig.road);
    sendThroughTheRoad(queue);
    UploadQueueSheet sheet(queue, m_window);
    QStringList statuses;
    // Heard after the sheet: what it shows as each upload begins.
    connect(&queue, &UploadQueue::jobStarted, this,
            [&] { statuses << shown(sheet.statusField()); });
    QSignalSpy ended(&sheet, &UploadQueueSheet::ended);

    sheet.upload(attachments);
    QVERIFY(sheet.isVisible());
    QVERIFY(sheet.isModal());
    QCOMPARE(sheet.windowModality(), Qt::WindowModal);
    QCOMPARE(sheet.currentView(), UploadQueueSheet::View::Progress);
    QCOMPARE(sheet.progressButton()->text(), QStringLiteral("Cancel"));
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().toInt(), -2);
    QVERIFY(!sheet.isVisible());
    QCOMPARE(m_sent, names);
    QCOMPARE(statuses,
             (QStringList{"Uploading file \"one.txt\"...", "Uploading file \"two.txt\"...",
                          "Uploading file \"three.txt\"..."}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(attachments.at(i)->uploadPath(), "http://blog.invalid/" + names.at(i));
    QCOMPARE(shown(sheet.statusField()), QStringLiteral("Initializing..."));
    QCOMPARE(shown(sheet.subStatusField()), QString());
}

void tst_UploadQueueSheet::secondFailsAndTheThirdIsNotSent()
{
    const BlogSetup setup = makeBlog(QStringLiteral("Wordpress"), m_rig.server->url("/xmlrpc.php"));
    m_rig.server->enqueue(xmlrpcAnswer(QVariantMap{{"url", "http://blog.invalid/1"}}));
    m_rig.server->enqueue(Response::withStatus(500));
    m_rig.server->enqueue(xmlrpcAnswer(QVariantMap{{"url", "http://blog.invalid/3"}}));
    QList<AttachmentPtr> attachments{makeAttachment("1.txt", "http://blog.invalid/old-1"),
                                     makeAttachment("2.txt", "http://blog.invalid/old-2"),
                                     makeAttachment("3.txt", "http://blog.invalid/old-3")};
    for (const AttachmentPtr& attachment : attachments)
        sendToBlog(*m_rig.accounts, *attachment, setup);
    UploadQueue queue(*m_rig.road);
    sendThroughTheRoad(queue);
    UploadQueueSheet sheet(queue, m_window);
    QSignalSpy ended(&sheet, &UploadQueueSheet::ended);

    sheet.upload(attachments);
    QTRY_COMPARE_WITH_TIMEOUT(sheet.currentView(), UploadQueueSheet::View::Error, 20000);
    QVERIFY(sheet.isVisible());
    QVERIFY(!queue.errorMessage().isEmpty());
    QVERIFY(queue.errorMessage() != UploadQueue::unknownErrorText());
    QCOMPARE(sheet.errorMessage(), queue.errorMessage());
    QCOMPARE(shown(sheet.errorField()), queue.errorMessage());
    QVERIFY(sheet.errorField()->isVisible());
    QCOMPARE(sheet.progressButton()->text(), QStringLiteral("OK"));
    QVERIFY(sheet.progressButton()->isDefault());
    saveScreenshot(&sheet, QStringLiteral("uploadqueuesheet-error"));

    QTest::qWait(100);
    QCOMPARE(m_sent, (QStringList{"1.txt", "2.txt"}));
    QCOMPARE(m_rig.server->requests().size(), 2);
    QCOMPARE(attachments.at(1)->uploadPath(), QStringLiteral("http://blog.invalid/old-2"));
    QCOMPARE(attachments.at(2)->uploadPath(), QStringLiteral("http://blog.invalid/old-3"));
    QCOMPARE(ended.size(), 0);

    // Return is OK: the sheet goes and the queue is idle for the next.
    QTest::keyClick(&sheet, Qt::Key_Return);
    QCOMPARE(ended.size(), 1);
    QVERIFY(!sheet.isVisible());
    QCOMPARE(queue.state(), UploadQueue::State::Idle);
    QCOMPARE(shown(sheet.statusField()), QStringLiteral("Initializing..."));
    QCOMPARE(shown(sheet.subStatusField()), QString());
    QCOMPARE(m_sent.size(), 2);

    // The next queue starts on the progress view with Cancel again.
    m_rig.server->enqueue(xmlrpcAnswer(QVariantMap{{"url", "http://blog.invalid/3"}}));
    sheet.upload({attachments.at(2)});
    QCOMPARE(sheet.currentView(), UploadQueueSheet::View::Progress);
    QCOMPARE(sheet.progressButton()->text(), QStringLiteral("Cancel"));
    QVERIFY(!sheet.progressButton()->isDefault());
    QVERIFY(ended.wait(20000));
    QCOMPARE(attachments.at(2)->uploadPath(), QStringLiteral("http://blog.invalid/3"));
}

void tst_UploadQueueSheet::failureWithoutMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    const QString unknown = QStringLiteral(
        "An unknown error occurred! More information about the error might be available by "
        "selecting Console from the Window menu.");
    QTest::newRow("nil") << QString() << unknown;
    QTest::newRow("blank") << QStringLiteral("  ") << unknown;
    QTest::newRow("markup stays text")
        << QStringLiteral("<b>Disk</b> full") << QStringLiteral("<b>Disk</b> full");
}

void tst_UploadQueueSheet::failureWithoutMessage()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);
    UploadQueue queue(*m_rig.road);
    int sent = 0;
    queue.setSender([&](const AttachmentPtr&, UploadRoad::Done, UploadRoad::Failed failed) {
        ++sent;
        QTimer::singleShot(0, &queue, [failed, message] { failed(message); });
    });
    UploadQueueSheet sheet(queue, m_window);
    sheet.upload({makeAttachment("a.txt"), makeAttachment("b.txt")});
    QTRY_COMPARE(sheet.currentView(), UploadQueueSheet::View::Error);
    QCOMPARE(shown(sheet.errorField()), expected);
    QCOMPARE(sheet.errorField()->textFormat(), Qt::PlainText);
    QCOMPARE(sent, 1);
    // Escape after a failure is OK too.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    QVERIFY(!sheet.isVisible());
    QCOMPARE(queue.state(), UploadQueue::State::Idle);
    QCOMPARE(sent, 1);
}

void tst_UploadQueueSheet::escapeCancelsTheTransfer()
{
    HeldServer held;
    QVERIFY(held.listen());
    const BlogSetup setup = makeBlog(QStringLiteral("Wordpress"), held.url());
    const AttachmentPtr first = makeAttachment("first.txt", "http://blog.invalid/old-first");
    const AttachmentPtr second = makeAttachment("second.txt");
    sendToBlog(*m_rig.accounts, *first, setup);
    sendToBlog(*m_rig.accounts, *second, setup);
    UploadQueue queue(*m_rig.road);
    sendThroughTheRoad(queue);
    UploadQueueSheet sheet(queue, m_window);
    QSignalSpy ended(&sheet, &UploadQueueSheet::ended);
    QPointer<UploadJob> job;
    connect(&queue, &UploadQueue::jobStarted, this, [&](UploadJob* started) { job = started; });

    sheet.upload({first, second});
    QVERIFY(job);
    QCOMPARE(shown(sheet.statusField()), QStringLiteral("Uploading file \"first.txt\"..."));
    QTRY_VERIFY_WITH_TIMEOUT(held.requestComplete(), 10000);
    // Sent, no answer yet: an amount not known.
    QTRY_VERIFY(!shown(sheet.subStatusField()).isEmpty());
    QCOMPARE(sheet.progressBar()->minimum(), 0);
    QCOMPARE(sheet.progressBar()->maximum(), 0);
    saveScreenshot(&sheet, QStringLiteral("uploadqueuesheet-progress"));

    // The answer's length known: the bar counts its kilobytes.
    held.answerInPart();
    QTRY_COMPARE_WITH_TIMEOUT(sheet.progressBar()->maximum(), 10, 5000);
    QTRY_VERIFY(sheet.progressBar()->value() >= 2);
    QVERIFY(sheet.progressBar()->value() <= 3);
    QVERIFY(shown(sheet.subStatusField()).contains(QLatin1String("of 10.0Kb")));
    saveScreenshot(&sheet, QStringLiteral("uploadqueuesheet-progress-determinate"));
    QVERIFY(first->uploadPath().isEmpty());

    // Return does not stop an upload, even with Cancel focused.
    sheet.progressButton()->setFocus();
    QTest::keyClick(sheet.progressButton(), Qt::Key_Return);
    QTest::keyClick(&sheet, Qt::Key_Return);
    QVERIFY(sheet.isVisible());
    QCOMPARE(queue.state(), UploadQueue::State::Uploading);
    QVERIFY(job);

    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    QVERIFY(!sheet.isVisible());
    QCOMPARE(ended.size(), 1);
    QCOMPARE(queue.state(), UploadQueue::State::Idle);
    // The job was cancelled and its transfer ended, within a second.
    QVERIFY(!job || job->state() == Job::State::Cancelled);
    QVERIFY(!m_rig.road->uploadOf(first.get()));
    QTRY_VERIFY_WITH_TIMEOUT(held.closed, 1000);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(first->uploadPath(), QStringLiteral("http://blog.invalid/old-first"));
    QCOMPARE(shown(sheet.statusField()), QStringLiteral("Initializing..."));
    QCOMPARE(shown(sheet.subStatusField()), QString());
    // The second never went.
    QTest::qWait(200);
    QCOMPARE(m_sent, QStringList{"first.txt"});
    QCOMPARE(held.connections, 1);
    QVERIFY(queue.errorMessage().isEmpty());
}

void tst_UploadQueueSheet::progressBarModes_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("progress");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::newRow("none: moving") << 0.0 << 0.0 << 0 << -1;
    QTest::newRow("below one: moving") << 0.99 << 0.5 << 0 << -1;
    QTest::newRow("one") << 1.0 << 1.0 << 1 << 1;
    QTest::newRow("forty, at ten") << 40.0 << 10.0 << 40 << 10;
    QTest::newRow("past the end stays at the end") << 40.0 << 99.0 << 40 << 40;
}

void tst_UploadQueueSheet::progressBarModes()
{
    QFETCH(double, duration);
    QFETCH(double, progress);
    QFETCH(int, maximum);
    QFETCH(int, value);
    UploadQueue queue(*m_rig.road);
    UploadQueueSheet sheet(queue, m_window);
    sheet.setDuration(duration);
    QCOMPARE(sheet.progressBar()->minimum(), 0);
    QCOMPARE(sheet.progressBar()->maximum(), maximum);
    if (maximum > 0)
        QCOMPARE(sheet.progressBar()->value(), 0);
    sheet.setProgress(progress);
    if (value >= 0)
        QCOMPARE(sheet.progressBar()->value(), value);
}

void tst_UploadQueueSheet::widthFollowsTheWindow()
{
    UploadQueue queue(*m_rig.road);
    queue.setSender([](const AttachmentPtr&, UploadRoad::Done, UploadRoad::Failed) {});
    UploadQueueSheet sheet(queue, m_window);
    sheet.upload({makeAttachment("w.txt")});
    QCOMPARE(sheet.width(), 750);
    m_window->resize(1000, 500);
    QTRY_COMPARE(sheet.width(), 950);
    sheet.progressButton()->click();
    QVERIFY(!sheet.isVisible());
}

void tst_UploadQueueSheet::closingTheWindowStopsTheQueue()
{
    UploadQueue queue(*m_rig.road);
    int sent = 0;
    queue.setSender([&](const AttachmentPtr&, UploadRoad::Done, UploadRoad::Failed) { ++sent; });
    auto* sheet = new UploadQueueSheet(queue, m_window);
    sheet->upload({makeAttachment("c1.txt"), makeAttachment("c2.txt")});
    QCOMPARE(queue.state(), UploadQueue::State::Uploading);
    delete m_window; // takes its sheet along
    m_window = nullptr;
    QCOMPARE(queue.state(), UploadQueue::State::Idle);
    QCOMPARE(sent, 1);
}

void tst_UploadQueueSheet::longMessagesWrap()
{
    const QString word(300, QLatin1Char('x'));
    const QString many = QStringLiteral("The server said no. ").repeated(400);
    for (const QString& message : {word, many}) {
        UploadQueue queue(*m_rig.road);
        queue.setSender([&](const AttachmentPtr&, UploadRoad::Done, UploadRoad::Failed failed) {
            QTimer::singleShot(0, &queue, [failed, message] { failed(message); });
        });
        UploadQueueSheet sheet(queue, m_window);
        sheet.upload({makeAttachment("long.txt")});
        QTRY_COMPARE(sheet.currentView(), UploadQueueSheet::View::Error);
        QLabel* label = sheet.errorField();
        QScrollArea* scroller = sheet.errorScroller();
        // As the eye meets it: once the scroll area has laid the message out
        // in its width, as high as its lines, scrolling what does not fit.
        QTRY_VERIFY(label->width() <= scroller->viewport()->width() &&
                    label->height() >= label->heightForWidth(label->width()) &&
                    (label->height() <= scroller->viewport()->height() ||
                     scroller->verticalScrollBar()->maximum() > 0));
        QCOMPARE(sheet.width(), 750);
        QCOMPARE(shown(label), message.trimmed());
        saveScreenshot(&sheet, message == word ? QStringLiteral("uploadqueuesheet-long-word")
                                               : QStringLiteral("uploadqueuesheet-long-message"));
        // Within the sheet's width, as high as its lines: nothing cut off at the side.
        QVERIFY(label->width() <= scroller->viewport()->width());
        QVERIFY(label->height() >= label->heightForWidth(label->width()));
        const QRect lines = label->fontMetrics().boundingRect(
            QRect(0, 0, label->width(), 1 << 24), Qt::TextWordWrap | Qt::AlignLeft, label->text());
        QVERIFY2(lines.width() <= label->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(lines.width()).arg(label->width())));
        const QRect onSheet(label->mapTo(&sheet, QPoint(0, 0)), label->size());
        QVERIFY(onSheet.left() >= 0 && onSheet.right() < sheet.width());
        // The message's box and the button lie inside the sheet.
        for (QWidget* part :
             {static_cast<QWidget*>(scroller), static_cast<QWidget*>(sheet.progressButton())}) {
            const QRect area(part->mapTo(&sheet, QPoint(0, 0)), part->size());
            QVERIFY2(sheet.rect().contains(area),
                     qPrintable(QStringLiteral("%1 in %2").arg(area.bottom()).arg(sheet.height())));
        }
        // What does not fit the sheet's height scrolls.
        const bool fits = label->height() <= scroller->viewport()->height();
        QVERIFY(fits || scroller->verticalScrollBar()->maximum() > 0);
        QVERIFY(sheet.height() <= sheet.screen()->availableGeometry().height());
        if (message == word)
            QVERIFY(fits);
        QTest::keyClick(&sheet, Qt::Key_Return);
        QVERIFY(!sheet.isVisible());
    }
}

void tst_UploadQueueSheet::readsInADarkPalette()
{
    const DarkPaletteScope dark;
    UploadQueue queue(*m_rig.road);
    UploadRoad::Failed fail;
    queue.setSender([&](const AttachmentPtr&, UploadRoad::Done, UploadRoad::Failed failed) {
        fail = std::move(failed);
    });
    UploadQueueSheet sheet(queue, m_window);
    sheet.upload({makeAttachment("dark.txt")});
    sheet.setStatus(QStringLiteral("Uploading file \"dark.txt\"..."));
    sheet.setSubStatus(QStringLiteral("Connecting to server..."));
    PLUMET_VERIFY_READABLE(&sheet);
    saveScreenshot(&sheet, QStringLiteral("uploadqueuesheet-progress-dark"));
    fail(QStringLiteral("The server refused the upload of \"dark.txt\" (HTTP status 413)."));
    QTRY_COMPARE(sheet.currentView(), UploadQueueSheet::View::Error);
    PLUMET_VERIFY_READABLE(&sheet);
    saveScreenshot(&sheet, QStringLiteral("uploadqueuesheet-error-dark"));
    QTest::keyClick(&sheet, Qt::Key_Return);
    QVERIFY(!sheet.isVisible());
}

PLUMET_SECRET_SERVICE_WIDGETS_TEST_MAIN(tst_UploadQueueSheet)
#include "tst_uploadqueuesheet.moc"
