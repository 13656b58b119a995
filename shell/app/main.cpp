#include "AppControl.h"
#include "BlogController.h"
#include "QuitSignals.h"
#include "RVEntriesView.h"
#include "SingleInstance.h"
#include "StartupReport.h"
#include "StartupWarmUp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QMessageBox>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// For the start-up benchmark (PLUMET_STARTUP_REPORT set): the first paint of
// the entries list is said on standard output (StartupReport). The main
// window is there once the launch has run, or (at the first start) once its
// drafts have opened.
void reportStartup(AppControl& control, const QElapsedTimer& sinceMain)
{
    if (BlogController* window = control.blogController()) {
        new StartupReport(window->entriesView(), sinceMain);
        return;
    }
    QObject::connect(&control, &AppControl::launchFinished, &control, [&control, sinceMain] {
        new StartupReport(control.blogController()->entriesView(), sinceMain);
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QuitSignals::holdUntilInstalled();
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("plumet"));
    QApplication::setOrganizationName(QStringLiteral("plumet"));
    QApplication::setApplicationVersion(QStringLiteral(PLUMET_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("plumet"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A weblog client."));
    parser.addHelpOption();
    parser.addVersionOption();
    // Started again by a plug-in install: the previous instance is still quitting.
    QCommandLineOption restarted(QStringLiteral("restarted"));
    restarted.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(restarted);
    parser.addPositionalArgument(
        QStringLiteral("documents"),
        QStringLiteral("Addresses (plumet3:, x-blogpost:) and files to open."),
        QStringLiteral("[documents...]"));
    parser.process(app);

    AppControl::initialize();
    // Nothing asks for an icon from here until the wait before the first
    // window (or the refusal's alert).
    StartupWarmUp warmUp;

    const QList<SingleInstance::Document> documents =
        SingleInstance::documentsFromArguments(parser.positionalArguments(), QDir::currentPath());
    SingleInstance instance;
    using namespace std::chrono_literals;
    // The system's fonts are read while the session bus answers the claim:
    // the first window needs them, and the claim mostly waits.
    std::thread fontsRead([] { QFontDatabase::families(); });
    const SingleInstance::Claim claim =
        instance.claim(documents, parser.isSet(restarted) ? 10s : 0s);
    fontsRead.join();
    switch (claim) {
    case SingleInstance::Claim::Forwarded:
        return 0;
    case SingleInstance::Claim::Refused: {
        QuitSignals::release();
        std::fprintf(stderr, "plumet: %s\n", qPrintable(instance.refusal()));
        warmUp.waitForIconTheme();
        QMessageBox refusal(QMessageBox::Critical, QStringLiteral("plumet"), instance.refusal(),
                            QMessageBox::Ok);
        QObject::connect(&refusal, &QMessageBox::finished, &app, [] { QApplication::exit(1); });
        refusal.open();
        app.exec();
        return 1;
    }
    case SingleInstance::Claim::Owner:
        break;
    }

    AppControl control;
    control.setSingleInstance(&instance);
    control.setBeforeFirstWindow([&warmUp] { warmUp.waitForIconTheme(); });
    for (const SingleInstance::Document& document : documents) {
        if (document.isFile)
            control.openFile(document.text);
        else
            control.openUrl(document.text);
    }
    control.applicationDidFinishLaunching();
    if (qEnvironmentVariableIsSet("PLUMET_STARTUP_REPORT"))
        reportStartup(control, sinceMain);
    return app.exec();
}
