#pragma once

#include "CertificateProblem.h"
#include "InstalledService.h"

#include <QString>
#include <functional>

// Asks the user before the HTTP layer lowers its guard: trusting a server
// certificate that failed verification. With no prompter installed it is
// refused. A secure address sent on to plain http is never followed, so
// that is never asked.
class SecurityPrompter : public InstalledService<SecurityPrompter> {
public:
    using Completion = std::function<void(bool accepted)>;

    virtual ~SecurityPrompter();

    // Shows the question and returns at once; `done` runs exactly once,
    // later, on the main thread.
    virtual void askToTrustCertificate(const CertificateProblem& problem, Completion done) = 0;

    // The question in words, for whichever window asks it.
    static QString trustQuestion(const CertificateProblem& problem);
};
