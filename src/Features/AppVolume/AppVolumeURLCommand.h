#pragma once

#include <QString>
#include <QStringList>
#include <variant>

namespace vellomira {

// A mixer command that another program or a script sent as a URL.
struct AppVolumeURLCommand {
    enum class MuteState { on, off, toggle };

    // Set the application's volume percent, 0..100.
    struct Volume {
        QString app;
        int percent = 0;
        friend bool operator==(const Volume&, const Volume&) = default;
    };
    struct Mute {
        QString app;
        MuteState state = MuteState::toggle;
        friend bool operator==(const Mute&, const Mute&) = default;
    };
    // Set the application's boost, 1..4.
    struct Boost {
        QString app;
        int factor = 1;
        friend bool operator==(const Boost&, const Boost&) = default;
    };
    // Route the application to these device UIDs, in query order, repeats kept; none means
    // the default output.
    struct Output {
        QString app;
        QStringList devices;
        friend bool operator==(const Output&, const Output&) = default;
    };
    struct DefaultOutput {
        QString device;
        friend bool operator==(const DefaultOutput&, const DefaultOutput&) = default;
    };
    // Show or hide the mixer panel.
    struct Panel {
        friend bool operator==(const Panel&, const Panel&) = default;
    };

    std::variant<Volume, Mute, Boost, Output, DefaultOutput, Panel> command;

    friend bool operator==(const AppVolumeURLCommand&, const AppVolumeURLCommand&) = default;
};

} // namespace vellomira
