#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vellomira {

// What the desktop-entry index keeps of one entry file: the keys of its [Desktop Entry] group
// that name and show an application, read as GLib reads an application's entry.
struct DesktopEntryFile {
    // Whether a program of that name (TryExec, or the first word of Exec) is installed: a path
    // to an executable file, or a name found along $PATH.
    using ProgramCheck = std::function<bool(const QString& program)>;

    // False for an entry that stands for no application: hidden, not of type Application, or
    // whose program is not installed. Such an entry still hides one of the same id further
    // down the data directories.
    bool isApplication = false;
    // Name, in the first of the session's languages that it has.
    QString name;
    QString startupWMClass;
    // The icon: a theme icon's name (without an extension a careless entry may give it), or an
    // absolute path.
    QString icon;
    bool isTerminal = false;

    // `languages` most wanted first, as GLib's g_get_language_names gives them.
    static DesktopEntryFile parse(const QByteArray& text, const QStringList& languages,
                                  const ProgramCheck& isInstalled);

    // The program an Exec line starts: its first word, with the shell's quoting undone;
    // nothing when its quotes are not closed.
    static std::optional<QString> program(const QString& exec);

    // GLib's check of $PATH (g_find_program_in_path), which the desktop makes too.
    static bool isInstalled(const QString& program);

    friend bool operator==(const DesktopEntryFile&, const DesktopEntryFile&) = default;
};

} // namespace vellomira
