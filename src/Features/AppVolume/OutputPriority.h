#pragma once

#include "Features/AppVolume/OutputDevice.h"

#include <QString>
#include <optional>
#include <vector>

namespace vellomira {

// The user's ordered list of preferred output devices and the rule that picks the default
// output after the set of devices changes.
class OutputPriority {
public:
    struct Entry {
        QString uid;
        // The device's name when it was stored, shown while it is disconnected.
        QString name;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // One line of the priority settings page.
    struct Row {
        QString uid;
        QString name;
        bool isConnected = false;

        const QString& id() const { return uid; }

        friend bool operator==(const Row&, const Row&) = default;
    };

    OutputPriority() = default;
    explicit OutputPriority(std::vector<Entry> entries) : entries_(std::move(entries)) {}
    // Reads the saved form; none or anything unreadable gives an empty priority, never a
    // partial one.
    explicit OutputPriority(const std::optional<QString>& encoded);
    // Whether `encoded` is a saved form this type reads: an unreadable one reads as empty, and
    // the engine keeps a copy of it before it writes over it.
    static bool isReadable(const QString& encoded);

    const std::vector<Entry>& entries() const { return entries_; }
    bool isEmpty() const { return entries_.empty(); }
    // The saved form; none when there are no entries.
    std::optional<QString> encoded() const;

    // The listed devices in priority order (stored names), then the connected devices that
    // are not listed, in display order.
    std::vector<Row> rows(const std::vector<OutputDevice>& connected) const;
    // Swaps the row of `uid` with the one `offset` places away and stores every row as the
    // entries; nothing changes for an unknown UID or a place outside the rows.
    void move(const QString& uid, int offset, const std::vector<OutputDevice>& connected);
    // The UID to make the default output after the devices went from `before` to `after`, or
    // none. Never the current default; a default the user picked by hand stays.
    std::optional<QString> target(const std::vector<OutputDevice>& before,
                                  const std::vector<OutputDevice>& after) const;

    friend bool operator==(const OutputPriority&, const OutputPriority&) = default;

private:
    std::vector<Entry> entries_;
};

} // namespace vellomira
