#include "SecurityPrompter.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("RESTCall", text);
}
} // namespace

SecurityPrompter::~SecurityPrompter() = default;

QString SecurityPrompter::trustQuestion(const CertificateProblem& problem)
{
    return tr("The certificate of \"%1\" (port %2) could not be verified: %3.\n\n"
              "Someone may be posing as this server. Trust this certificate for \"%1\" from "
              "now on only if you know it is the right one.\n\nSHA-256 fingerprint: %4")
        .arg(problem.host)
        .arg(problem.port)
        .arg(problem.reasons.join(QStringLiteral("; ")), QString::fromLatin1(problem.fingerprint));
}
