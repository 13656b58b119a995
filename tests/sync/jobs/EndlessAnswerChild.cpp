// A child process for the memory test of endless answers: it starts a number
// of roads at once, each for a blog of an account of its own at the XML-RPC
// address it is given ("posts": Retrieve Posts, whose answer is kept whole
// and read on a worker; "publish": a new post, whose answers are read as they
// arrive), waits until every road has ended, and prints the peak of its
// resident memory above what it held before the roads began, in kilobytes,
// then each road's message: "peak\nmessage\n...". It exits with 0 once every
// road has ended, 2 on wrong arguments, 3 when the peak cannot be measured.
#include "Account.h"
#include "ActivityList.h"
#include "Blog.h"
#include "BlogRoads.h"
#include "Entry.h"
#include "Job.h"
#include "PluginManager.h"
#include "ProcessMemory.h"
#include "PublishTesting.h"

#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool counted = false;
    const int count = args.value(2).toInt(&counted);
    const QString road = args.value(3);
    if (args.size() != 4 || !counted || count < 1 ||
        (road != QLatin1String("posts") && road != QLatin1String("publish")))
        return 2;
    PluginManager& drivers = PluginManager::sharedInstance();
    drivers.setBuiltInFolder(QStringLiteral(PLUMET_PLUGIN_FOLDER));
    drivers.setUserFolder(QString());
    drivers.loadPlugins();

    ActivityList list;
    BlogRoads roads(list);
    ServerRoads::setSharedInstance(&roads);
    std::vector<std::shared_ptr<Account>> accounts;
    std::vector<EntryPtr> entries;
    for (int i = 0; i < count; ++i) {
        const plumet::test::BlogSetup setup = plumet::test::makeBlog(
            QStringLiteral("MetaWeblog"), QUrl(args[1]), QStringLiteral("me"),
            QStringLiteral("secret"), QStringLiteral("1"));
        auto entry = Entry::create();
        entry->setTitle(QStringLiteral("A post for a server that never stops"));
        setup.blog->addEntry(entry);
        accounts.push_back(setup.account);
        entries.push_back(entry);
    }

    int ended = 0;
    qint64 before = 0;
    QStringList messages;
    const auto heard = [&](Job* job) {
        QObject::connect(job, &Job::finished, &app, [&, job] {
            messages << (job->error() ? job->error()->message : QStringLiteral("no error"));
            if (++ended < count)
                return;
            std::printf("%lld\n%s\n", plumet::test::statusKilobytes("VmHWM") - before,
                        qPrintable(messages.join(QLatin1Char('\n'))));
            std::fflush(stdout);
            app.quit();
        });
    };
    QObject::connect(&roads, &BlogRoads::jobCreated, &app, heard);
    QObject::connect(&roads.publishing(), &PublishRoad::jobCreated, &app,
                     [&](QObject* job) { heard(qobject_cast<Job*>(job)); });

    if (!plumet::test::resetPeakMemory(true))
        return 3;
    before = plumet::test::statusKilobytes("VmHWM");
    for (int i = 0; i < count; ++i) {
        const bool started = road == QLatin1String("posts")
                                 ? accounts[i]->blogs().first()->retrieveEntries()
                                 : entries[i]->publish();
        if (!started)
            return 2;
    }
    return app.exec();
}
