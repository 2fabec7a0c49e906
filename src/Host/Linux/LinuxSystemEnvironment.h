#pragma once

#include "Host/SystemEnvironment.h"

#include <QString>
#include <optional>

namespace vellomira {

// The system environment of a Linux desktop.
// - Accessibility: Linux has no such permission; the program can drive other windows exactly
//   when it runs in an X11 session, so that is what "trusted" means here.
// - Login item: a freedesktop autostart entry, "app.vellomira.desktop" in the XDG autostart
//   directory, whose command line carries loginItemArgument so the program can tell a login
//   launch. It is "enabled" when it starts this very program, "notFound" when it starts
//   something else, "disabled" when absent or hidden; a program without a known path of its own
//   cannot have one ("unavailable").
// - Linux has no settings panes for either: opening them does nothing (and reports false).
class LinuxSystemEnvironment final : public SystemEnvironment {
public:
    static constexpr const char* loginItemArgument = "--login-item";
    static constexpr const char* entryFileName = "app.vellomira.desktop";

    // `programPath`: the absolute path of the running program (empty when unknown).
    explicit LinuxSystemEnvironment(QString programPath,
                                    QString autostartDirectory = standardAutostartDirectory());

    // $XDG_CONFIG_HOME/autostart, ~/.config/autostart when the variable is unset.
    static QString standardAutostartDirectory();
    // True in an X11 session: a display is set and the session is not a Wayland one.
    static bool isX11Session();

    // The Exec value that starts `programPath` as a login item, quoted as desktop entries
    // require; none for a path that cannot be written in one (control characters).
    static std::optional<QString> execLine(const QString& programPath);
    // The program an Exec value starts (its first argument, unquoted); none when malformed.
    static std::optional<QString> programOfExecLine(const QString& exec);

    bool isAccessibilityTrusted() const override { return isX11Session(); }
    LoginState loginState() const override;
    void requestAccessibility() override {}
    bool openAccessibilitySettings() override { return false; }
    void registerLogin() override;
    void unregisterLogin() override;
    void openLoginSettings() override {}

    QString entryPath() const;

private:
    QString programPath_;
    QString autostartDirectory_;
};

} // namespace vellomira
