// The longest stall of the GUI thread while a blog of 2,000 posts is
// refreshed with the server's 2,000 posts, through the whole road (the
// scripted server, the driver, the reading of the answer, the merge):
// once with every post changed on the server, once with nothing changed.
// The anchor is the same probe over an idle event loop for as long.
#include "Benchmark.h"
#include "BlogRoads.h"
#include "RoadTesting.h"
#include "StallProbe.h"
#include "TestSecretService.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QTimeZone>
#include <cstdio>
#include <optional>

using namespace plumet::test;

namespace {

constexpr int Posts = 2000;
constexpr int Runs = 5;

QVariantMap serverPost(int id, int round)
{
    QString body;
    for (int p = 0; p < 6; ++p)
        body += QStringLiteral("<p>Paragraph %1 of post %2, round %3: some words of a post as "
                               "people write them, with <a href=\"https://example.org/%2\">a "
                               "link</a> &amp; more.</p>\n")
                    .arg(p)
                    .arg(id)
                    .arg(round);
    return {{"postid", QString::number(id)},
            {"title", QStringLiteral("Post %1, round %2").arg(id).arg(round)},
            {"description", body},
            {"mt_text_more", QStringLiteral("<p>More of %1.</p>").arg(id)},
            {"mt_keywords", QStringLiteral("tag one, tag two")},
            {"wp_slug", QStringLiteral("post-%1").arg(id)},
            {"post_status", QStringLiteral("publish")},
            {"userid", QStringLiteral("1")},
            {"categories", QVariantList{QStringLiteral("News")}},
            {"dateCreated",
             QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc()).addSecs(-3600 * id)}};
}

} // namespace

int main(int argc, char** argv)
{
    ensurePrivateSessionBus(argc, argv);
    QCoreApplication application(argc, argv);
    TestKeyring keyring;
    QString error;
    if (!keyring.start(&error)) {
        std::fprintf(stderr, "no keyring: %s\n", qPrintable(error));
        return 1;
    }
    loadDrivers();
    UserDefaults::sharedInstance().setValue(QStringLiteral("num_entries"), Posts);
    int round = 0;
    // Written before each refresh: the server's own work is no stall of ours.
    std::optional<Response> answer;
    TestHttpServer server;
    server.setHandler([&answer](const TestHttpServer::Request& request) {
        if (methodOf(request) == QLatin1String("metaWeblog.getRecentPosts"))
            return *answer;
        return Response::xmlrpcFault(-32601, QStringLiteral("no such method"));
    });
    if (!server.listen())
        return 1;
    ActivityList list;
    BlogRoads roads(list);
    ServerRoads::setSharedInstance(&roads);
    std::shared_ptr<Ending> ending;
    QObject::connect(&roads, &BlogRoads::jobCreated, [&ending](Job* job) { ending = watch(job); });
    const BlogSetup setup = makeBlog(QStringLiteral("Wordpress"), server.url("/xmlrpc.php"));

    // One refresh, with the probe running from its start to its end.
    const auto refresh = [&](bool changed) {
        if (changed || !answer) {
            ++round;
            QVariantList posts;
            for (int id = 1; id <= Posts; ++id)
                posts << serverPost(id, round);
            answer = xmlrpcAnswer(posts);
        }
        ending.reset();
        StallProbe probe;
        probe.start();
        if (!setup.blog->retrieveEntries() || !ending || !waitForEnd(ending, 120000) ||
            ending->state != Job::State::Finished)
            qFatal("the refresh did not end well");
        const double stall = probe.stop();
        if (setup.blog->entries().size() != Posts)
            qFatal("the blog holds %lld entries", qlonglong(setup.blog->entries().size()));
        return std::pair{stall, probe.elapsedMs()};
    };
    refresh(true); // the posts join the blog
    Comparison changed;
    Comparison unchanged;
    for (int run = 0; run < Runs; ++run) {
        auto [stall, ms] = refresh(true);
        changed.ours.runs.push_back(stall);
        changed.anchor.runs.push_back(idleStallMs(ms));
        std::tie(stall, ms) = refresh(false);
        unchanged.ours.runs.push_back(stall);
        unchanged.anchor.runs.push_back(idleStallMs(ms));
    }
    const QString anchor = QStringLiteral("the same probe over an idle event loop for as long");
    printComparison("gui_stall_refresh_merge_2000", anchor, changed);
    printComparison("gui_stall_refresh_merge_2000_unchanged", anchor, unchanged);
    ServerRoads::setSharedInstance(nullptr);
    return 0;
}
