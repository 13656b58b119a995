#pragma once

#include "PublishTesting.h"
#include "TestSecretService.h"
#include "WordPressServer.h"

#include <QDebug>

// What the peer tests against WordPress start from: a keyring of their own,
// the shipped drivers, and a WordPress of their own, with PHP run inside it
// to seed or read what no client sees.
namespace plumet::test {

class WordPressPeer {
public:
    // Starts the keyring, loads the drivers and starts WordPress; false, with
    // the reason in `problem`, when one does not start.
    bool start(QObject* parent, QString* problem)
    {
        if (!m_keyring.start(problem))
            return false;
        loadDrivers();
        wordpress = new WordPressServer(parent);
        if (!wordpress->start()) {
            *problem = wordpress->problem();
            return false;
        }
        return true;
    }

    // What `code` printed, run inside the site, trimmed; a failure is warned.
    QString php(const QString& code) const
    {
        QString output;
        if (!wordpress->runInWordPress(code, &output))
            qWarning("%s", qPrintable(wordpress->problem()));
        return output.trimmed();
    }

    // The site's admin with its one blog, through `driver`.
    BlogSetup blog(const QString& driver = QStringLiteral("Wordpress")) const
    {
        return makeBlog(driver, wordpress->xmlrpcUrl(), wordpress->username(),
                        wordpress->password(), QStringLiteral("1"));
    }

    // The test's keyring daemon, to hold its answers back.
    TestKeyring& keyring() { return m_keyring; }

    WordPressServer* wordpress = nullptr;

private:
    TestKeyring m_keyring;
};

} // namespace plumet::test
