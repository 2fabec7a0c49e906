#include "Features/AppVolume/AppVolumeLevel.h"

#include "Features/AppVolume/AppVolumeEqualizer.h"
#include "Features/AppVolume/DisplayOrder.h"

#include <algorithm>

namespace vellomira {

namespace {

QStringList uniqueAscending(QStringList uids) {
    std::sort(uids.begin(), uids.end(), DisplayOrder::scalarLess);
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    return uids;
}

} // namespace

AppVolumeLevel::AppVolumeLevel() : bands_(AppVolumeEqualizer::flat()) {}

float AppVolumeLevel::gain(int percent) {
    const float share = static_cast<float>(std::clamp(percent, 0, 100)) / 100;
    return share * share;
}

float AppVolumeLevel::gain() const {
    if (isMuted_) {
        return 0;
    }
    return gain(percent_) * static_cast<float>(boost_);
}

bool AppVolumeLevel::isNeutral() const {
    return percent_ == 100 && boost_ == 1 && !isMuted_ && outputs_.isEmpty() &&
           bands_ == AppVolumeEqualizer::flat();
}

void AppVolumeLevel::setPercent(int percent) {
    percent_ = std::clamp(percent, 0, 100);
    isMuted_ = false;
}

void AppVolumeLevel::setBoost(int boost) {
    boost_ = std::clamp(boost, minimumBoost, maximumBoost);
}

void AppVolumeLevel::setBands(const QList<int>& bands) {
    bands_ = AppVolumeEqualizer::normalized(bands);
}

void AppVolumeLevel::setBand(int index, int gain) {
    if (index < 0 || index >= bands_.size()) {
        return;
    }
    bands_[index] =
        std::clamp(gain, AppVolumeEqualizer::minimumGain, AppVolumeEqualizer::maximumGain);
}

void AppVolumeLevel::setOutputs(const QStringList& uids) {
    outputs_ = uniqueAscending(uids);
}

void AppVolumeLevel::toggleOutput(const QString& uid) {
    QStringList uids = outputs_;
    if (uids.contains(uid)) {
        uids.removeAll(uid);
    } else {
        uids.append(uid);
    }
    outputs_ = uniqueAscending(std::move(uids));
}

} // namespace vellomira
