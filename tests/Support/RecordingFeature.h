#pragma once

#include "Core/VellomiraFeature.h"

#include <QStringList>
#include <functional>
#include <stdexcept>

namespace vellomira::test {

// A feature that records every call made to it and starts as a test tells it to.
class RecordingFeature final : public VellomiraFeature {
public:
    enum class StartBehaviour {
        succeeds,
        throws,
        returnsNotRunning,
    };

    explicit RecordingFeature(QString id, bool requiresAccessibility = false)
        : descriptor_{std::move(id), QStringLiteral("Nombre"), QStringLiteral("Descripción"),
                      requiresAccessibility} {}

    FeatureDescriptor descriptor() const override { return descriptor_; }
    bool isRunning() const override { return running_; }

    void start(const QUuid& runID) override {
        ++startCount;
        runIDs.append(runID);
        calls.append(QStringLiteral("start"));
        if (duringStart) {
            duringStart(runID);
        }
        switch (startBehaviour) {
        case StartBehaviour::succeeds:
            running_ = true;
            break;
        case StartBehaviour::throws:
            throw std::runtime_error("start failed");
        case StartBehaviour::returnsNotRunning:
            break;
        }
    }

    void stop() override {
        ++stopCount;
        calls.append(QStringLiteral("stop"));
        const bool wasRunning = running_;
        running_ = false;
        if (duringStop) {
            duringStop(wasRunning);
        }
    }

    // Simulates a loss of service that the feature notices by itself.
    void loseService() { running_ = false; }

    StartBehaviour startBehaviour = StartBehaviour::succeeds;
    std::function<void(const QUuid&)> duringStart;
    // Called at the end of every stop(), with whether the feature was running.
    std::function<void(bool wasRunning)> duringStop;
    int startCount = 0;
    int stopCount = 0;
    QList<QUuid> runIDs;
    QStringList calls;

private:
    FeatureDescriptor descriptor_;
    bool running_ = false;
};

} // namespace vellomira::test
