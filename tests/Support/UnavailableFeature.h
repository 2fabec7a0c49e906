#pragma once

#include "Core/FeatureAvailability.h"
#include "Core/VellomiraFeature.h"

#include <stdexcept>

namespace vellomira::test {

// A feature that cannot run on this system and says why; a start throws, as the real ones do.
class UnavailableFeature final : public VellomiraFeature, public FeatureAvailability {
public:
    UnavailableFeature(QString id, QString reason)
        : id_(std::move(id)), reason_(std::move(reason)) {}
    FeatureDescriptor descriptor() const override {
        return {id_, QStringLiteral("Nombre"), QStringLiteral("Descripción"), false};
    }
    bool isRunning() const override { return false; }
    void start(const QUuid&) override {
        ++startCount;
        throw std::runtime_error("unavailable");
    }
    void stop() override {}
    std::optional<QString> unavailableReason() const override { return reason_; }

    int startCount = 0;

private:
    QString id_;
    QString reason_;
};

} // namespace vellomira::test
