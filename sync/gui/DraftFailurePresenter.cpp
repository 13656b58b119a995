#include "DraftFailurePresenter.h"

#include "DraftRegistry.h"
#include "Localization.h"

void DraftFailurePresenter::showFailure(Entry& entry, const RestError& failure)
{
    DraftRegistry* drafts = DraftRegistry::sharedInstance();
    if (!drafts || failure.message.isEmpty())
        return;
    drafts->openDrafts({&entry});
    if (QObject* draft = drafts->hasOpenDraft(&entry))
        drafts->handleErrorMessage(draft, localized("Entry", "Publishing Failure!"),
                                   failure.message);
}
