#include "Benchmark.h"
#include "RVWebView.h"
#include "StyleCapturePeer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>

using namespace plumet::test;

namespace {

// Milliseconds until the capture of the post has ended.
double capture(RVWebView& view, Entry& entry, bool* taken)
{
    bool ended = false;
    const double ms = millisecondsOf([&] {
        view.extractCSS(entry, nullptr, [&ended](RVWebView*) { ended = true; });
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
    *taken = view.lastOutcome() == RVWebView::Outcome::Taken;
    return ms;
}

// The style sheets a page links to.
QList<QUrl> styleSheets(const QUrl& page, const QByteArray& html)
{
    QList<QUrl> sheets;
    static const QRegularExpression link(QStringLiteral("<link[^>]*>"));
    static const QRegularExpression href(QStringLiteral("href=['\"]([^'\"]+)['\"]"));
    QRegularExpressionMatchIterator it = link.globalMatch(QString::fromUtf8(html));
    while (it.hasNext()) {
        const QString tag = it.next().captured();
        if (!tag.contains(QLatin1String("stylesheet")))
            continue;
        const QRegularExpressionMatch address = href.match(tag);
        if (address.hasMatch())
            sheets << page.resolved(
                QUrl(address.captured(1).replace(QLatin1String("&#038;"), QLatin1String("&"))));
    }
    return sheets;
}

} // namespace

// "Use the Blog's Styles" on a WordPress post under Twenty Twenty-One, the
// engine warm, until the capture has ended, against the plain network
// manager fetching the page and then its style sheets all at once: what a
// page's styles cost at least before anything is computed from them.
class bench_StyleCapture : public QObject {
    Q_OBJECT
private slots:
    void wordpressPost();
};

void bench_StyleCapture::wordpressPost()
{
    StyleCapturePeer peer;
    QVERIFY2(peer.start(), qPrintable(peer.server.problem()));
    RVWebView view;
    bool taken = false;
    const double cold = capture(view, *peer.entry, &taken);
    QVERIFY(taken);

    QNetworkAccessManager network;
    int sheetCount = 0;
    const QUrl page(peer.entry->permaLink());
    auto anchor = [&] {
        int pending = 0;
        return millisecondsOf([&] {
            QNetworkRequest request(page);
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                 QNetworkRequest::AlwaysNetwork);
            QNetworkReply* reply = network.get(request);
            while (!reply->isFinished())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const QList<QUrl> sheets = styleSheets(page, reply->readAll());
            reply->deleteLater();
            sheetCount = int(sheets.size());
            pending = sheetCount;
            for (const QUrl& sheet : sheets) {
                QNetworkReply* part = network.get(QNetworkRequest(sheet));
                QObject::connect(part, &QNetworkReply::finished, part, [part, &pending] {
                    part->readAll();
                    --pending;
                    part->deleteLater();
                });
            }
            while (pending > 0)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        });
    };
    auto ours = [&] {
        bool ok = false;
        const double ms = capture(view, *peer.entry, &ok);
        if (!ok)
            qWarning("a capture did not end well");
        return ms;
    };
    anchor();
    const Comparison comparison = interleaved(5, ours, anchor);
    printComparison(
        "style_capture_wordpress",
        QStringLiteral("QNetworkAccessManager: the page, then its %1 style sheets").arg(sheetCount),
        comparison);
    std::printf("cold=%.1f\n", cold);
    std::fflush(stdout);
    QVERIFY2(sheetCount > 0, "the theme's page links no style sheet");
    QVERIFY2(cold < 3000, qPrintable(QStringLiteral("first capture took %1 ms").arg(cold)));
    // The engine works out the theme's styles and lays the page out, which
    // the anchor never does: the goal is said, not enforced.
    const double ratio = comparison.ours.median() / comparison.anchor.median();
    std::printf("goal ratio <= 2.0: %s\n", ratio <= 2.0 ? "met" : "not met");
    std::fflush(stdout);
}

QTEST_MAIN(bench_StyleCapture)
#include "bench_stylecapture.moc"
