#pragma once

#include "Core/FeatureDescriptor.h"

#include <QUuid>

namespace vellomira {

// The interface of every utility. Objects are used on the main thread only, and only the
// FeatureController starts and stops them.
class VellomiraFeature {
public:
    virtual ~VellomiraFeature() = default;

    // Constant for the life of the object.
    virtual FeatureDescriptor descriptor() const = 0;

    // True from a successful start until the feature stops or loses its service.
    virtual bool isRunning() const = 0;

    // Acquires the feature's resources for the run `runID`; a later loss of service is
    // reported with this id. Throws any exception when the feature cannot start.
    virtual void start(const QUuid& runID) = 0;

    // Releases the resources. Safe in any state and any number of times: the controller calls
    // it on every reconcile of a disabled or held-back feature, also one that never started.
    virtual void stop() = 0;
};

} // namespace vellomira
