// The program just started, as far as its roads go, for the login peer test:
// it reads the accounts from the support folder as the program does at
// start, installs the roads, and at once starts the roads named on its
// command line on the first account's first blog (see RoadStarts.h; "upload"
// sends the file named by PLUMET_UPLOAD_FILE). It prints one line per road,
// "<road> ok" or "<road> failed: <why>", and ends with 0 when every road
// ended well, 1 when one did not, 2 when one could not start.
#include "AccountList.h"
#include "ActivityList.h"
#include "BlogRoads.h"
#include "JobRoads.h"
#include "PluginManager.h"
#include "RoadStarts.h"
#include "UploadRoad.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

using namespace plumet::test;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList roads = app.arguments().mid(1);
    PluginManager& drivers = PluginManager::sharedInstance();
    drivers.setBuiltInFolder(QStringLiteral(PLUMET_PLUGIN_FOLDER));
    drivers.setUserFolder(QString());
    drivers.loadPlugins();

    AccountList accounts;
    QString report;
    accounts.loadAccounts(AccountList::defaultPath(), &report);
    if (accounts.accounts().isEmpty()) {
        std::printf("no account: %s\n", qPrintable(report));
        return 2;
    }
    ActivityList& rows = ActivityList::sharedInstance();
    rows.setRetryInterval(100);
    BlogRoads blogRoads(rows);
    ServerRoads::setSharedInstance(&blogRoads);
    UploadRoad uploads(rows);
    uploads.setAccountList(&accounts);
    AttachmentUploads::setSharedInstance(&uploads);
    JobRoads::install();

    Account& account = *accounts.accounts().first();
    QList<std::shared_ptr<RoadEnd>> ends;
    for (const QString& road : roads) {
        ends.append(std::make_shared<RoadEnd>());
        if (!startRoad(road, account, uploads, qEnvironmentVariable("PLUMET_UPLOAD_FILE"),
                       ends.last())) {
            std::printf("%s did not start\n", qPrintable(road));
            return 2;
        }
    }
    std::printf("started\n");
    std::fflush(stdout);

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (const auto& end : ends) {
            if (!end->ended)
                return;
        }
        int failed = 0;
        for (int i = 0; i < roads.size(); ++i) {
            if (ends.at(i)->failure.isEmpty()) {
                std::printf("%s ok\n", qPrintable(roads.at(i)));
            } else {
                ++failed;
                std::printf("%s failed: %s\n", qPrintable(roads.at(i)),
                            qPrintable(ends.at(i)->failure));
            }
        }
        std::fflush(stdout);
        QCoreApplication::exit(failed ? 1 : 0);
    });
    poll.start(20);
    return app.exec();
}
