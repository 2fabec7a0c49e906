#pragma once

#include "Features/AppVolume/AppAudioRow.h"
#include "Features/AppVolume/OutputDevice.h"

#include <QString>
#include <ostream>

// Readable failure messages for the values these tests compare.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vellomira {

inline QString text(const char* value) {
    return QString::fromUtf8(value);
}

inline void PrintTo(const AppAudioRow& row, std::ostream* out) {
    *out << "{id " << row.id.toStdString() << ", name " << row.name.toStdString() << ", bundle "
         << (row.bundleID ? row.bundleID->toStdString() : "none") << ", pids";
    for (const auto pid : row.pids) {
        *out << ' ' << pid;
    }
    *out << '}';
}

inline void PrintTo(const OutputDevice& device, std::ostream* out) {
    *out << "{uid " << device.uid.toStdString() << ", name " << device.name.toStdString()
         << (device.isDefault ? ", default}" : "}");
}

} // namespace vellomira
