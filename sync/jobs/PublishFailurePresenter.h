#pragma once

#include "InstalledService.h"
#include "ModelTypes.h"
#include "RestError.h"

class PublishJob;

// Shows the user why a publish failed, where they wrote the post. The road
// and its jobs only report; what shows a failure is installed by the program
// (the entry's draft opens with the reason), the way a KJob's UI delegate
// is: watch() hands it a publish job, whose failure it shows once the job
// has finished. With none installed a failure shows in its activity row alone.
class PublishFailurePresenter : public InstalledService<PublishFailurePresenter> {
public:
    virtual ~PublishFailurePresenter();

    // Shows why the publish of `entry` failed; called once the entry is no
    // longer being published.
    virtual void showFailure(Entry& entry, const RestError& failure) = 0;

    // The job's failure, once it has finished, reaches the presenter
    // installed then.
    static void watch(PublishJob& job);
    // A failure of the publishing road before its job ran (the texts, the
    // attachments), to the presenter installed now.
    static void show(Entry& entry, const RestError& failure);
};
