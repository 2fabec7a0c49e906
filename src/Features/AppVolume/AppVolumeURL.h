#pragma once

#include "Features/AppVolume/AppVolumeURLCommand.h"

#include <QString>
#include <optional>

namespace vellomira::AppVolumeURL {

// Parses the text of a URL such as "vellomira://mixer/volume?app=com.example&percent=40".
// The grammar is strict: anything but exactly a listed command with exactly its parameters
// gives none; nothing is guessed, repaired or partly accepted. Pass the text as received:
// a URL class that normalises it (lower-casing the host, merging "a" and "a=") loses what
// the grammar tells apart.
std::optional<AppVolumeURLCommand> parse(const QString& url);

} // namespace vellomira::AppVolumeURL
