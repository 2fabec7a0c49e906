#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace vellomira {

// What the program knows of itself, in the shape the version and update rules read: an
// identifier and an information dictionary ("CFBundleShortVersionString", "CFBundleVersion",
// and the update feed's two entries when a build carries them).
struct BundleInfo {
    static const QString shortVersionKey;
    static const QString versionKey;
    static const QString feedURLKey;
    static const QString publicKeyKey;

    std::optional<QString> identifier;
    QVariantMap info;

    // This build's own, as the build system recorded it.
    static BundleInfo current();

    // The dictionary's text under `key`; none when missing or not text.
    std::optional<QString> string(const QString& key) const;
};

} // namespace vellomira
