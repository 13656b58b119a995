#include "DraftEvents.h"

DraftEvents& DraftEvents::sharedInstance()
{
    static DraftEvents* instance = new DraftEvents;
    return *instance;
}
