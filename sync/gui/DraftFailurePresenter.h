#pragma once

#include "PublishFailurePresenter.h"

// Shows a failed publish in the entry's draft, through the installed draft
// windows: the draft opens (or comes forward) and alerts "Publishing
// Failure!" with the reason. A failure without words shows nothing here.
class DraftFailurePresenter final : public PublishFailurePresenter {
public:
    void showFailure(Entry& entry, const RestError& failure) override;
};
