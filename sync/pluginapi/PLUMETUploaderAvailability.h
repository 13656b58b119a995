#pragma once

#include <QString>
#include <QtPlugin>

// Optional for an uploader: whether it can be chosen as a destination at
// all. An uploader that also implements this interface and answers a reason
// is listed, disabled, with the reason beside it; the host asks with
// qobject_cast.
class PLUMETUploaderAvailability {
public:
    virtual ~PLUMETUploaderAvailability() = default;

    // Empty when the uploader can be used; else why not, in a sentence.
    virtual QString unavailableReason() const = 0;
};

#define PLUMETUploaderAvailability_iid "org.plumet.PLUMETUploaderAvailability/3.0"
Q_DECLARE_INTERFACE(PLUMETUploaderAvailability, PLUMETUploaderAvailability_iid)
