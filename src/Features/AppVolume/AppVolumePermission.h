#pragma once

#include <QString>
#include <optional>

namespace vellomira {

// The audio-capture permission flow: one explanation before the first tap, and telling a
// working tap from one that the system silently feeds with nothing.
class AppVolumePermission {
public:
    class State {
    public:
        enum class Kind { explaining, ready, denied };

        // The explanation shows, started by a change of application `appID`.
        static State explaining(QString appID) { return State(Kind::explaining, std::move(appID)); }
        static State ready() { return State(Kind::ready, {}); }
        static State denied() { return State(Kind::denied, {}); }

        Kind kind() const { return kind_; }
        // The application being explained; empty in the other states.
        const QString& appID() const { return appID_; }

        friend bool operator==(const State&, const State&) = default;

    private:
        State(Kind kind, QString appID) : kind_(kind), appID_(std::move(appID)) {}

        Kind kind_;
        QString appID_;
    };

    explicit AppVolumePermission(bool hasSeenExplanation)
        : hasSeenExplanation_(hasSeenExplanation) {}

    const State& state() const { return state_; }
    bool hasSeenExplanation() const { return hasSeenExplanation_; }
    bool audioConfirmed() const { return audioConfirmed_; }

    void levelChanged(const QString& appID);
    void retry();
    void accept();
    // The application whose explanation was declined; none when nothing was explained.
    std::optional<QString> decline();
    void deny();
    // True when the tap's silence shows that the permission is missing: nothing heard while the
    // application plays, and no tap has ever heard audio.
    bool tapChecked(bool heardAudio, bool isPlaying);

    friend bool operator==(const AppVolumePermission&, const AppVolumePermission&) = default;

private:
    State state_ = State::ready();
    bool hasSeenExplanation_ = false;
    bool audioConfirmed_ = false;
};

} // namespace vellomira
