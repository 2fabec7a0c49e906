#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vellomira {

// One application's level. The fields change only through the operations, which keep every
// range: percent 0..100, boost 1..4, outputs without repeats and ascending, ten bands -12..12.
class AppVolumeLevel {
public:
    static constexpr int minimumBoost = 1;
    static constexpr int maximumBoost = 4;

    // The neutral level a new application starts from.
    static AppVolumeLevel normal() { return AppVolumeLevel(); }

    // The gain law of the volume slider: (percent / 100) squared, percent clamped to 0..100.
    static float gain(int percent);

    int percent() const { return percent_; }
    bool isMuted() const { return isMuted_; }
    int boost() const { return boost_; }
    // Device UIDs; empty means the default output.
    const QStringList& outputs() const { return outputs_; }
    const QList<int>& bands() const { return bands_; }

    // The tap's target gain, 0 to 4: 0 when muted, else the percent's gain times the boost.
    float gain() const;
    // percent times boost, 0 to 400: the loudness the panel shows.
    int effectivePercent() const { return percent_ * boost_; }
    bool isNeutral() const;

    // Moving the slider always unmutes.
    void setPercent(int percent);
    void setBoost(int boost);
    void setBands(const QList<int>& bands);
    // An index outside the bands changes nothing.
    void setBand(int index, int gain);
    void setOutputs(const QStringList& uids);
    void toggleOutput(const QString& uid);
    void toggleMute() { isMuted_ = !isMuted_; }

    friend bool operator==(const AppVolumeLevel&, const AppVolumeLevel&) = default;

private:
    AppVolumeLevel();

    int percent_ = 100;
    bool isMuted_ = false;
    int boost_ = 1;
    QStringList outputs_;
    QList<int> bands_;
};

} // namespace vellomira
