#include "PublishFailurePresenter.h"

#include "PublishJob.h"

PublishFailurePresenter::~PublishFailurePresenter() = default;

void PublishFailurePresenter::watch(PublishJob& job)
{
    QObject::connect(&job, &Job::finished, &job, [entry = job.entry()](Job* finished) {
        if (entry && finished->state() == Job::State::Failed && finished->error())
            show(*entry, *finished->error());
    });
}

void PublishFailurePresenter::show(Entry& entry, const RestError& failure)
{
    if (PublishFailurePresenter* presenter = sharedInstance())
        presenter->showFailure(entry, failure);
}
