#include "Features/ClipboardHistory/ClipboardHistorySettings.h"

#include "Features/ClipboardHistory/DecimalInteger.h"

#include <algorithm>

namespace vellomira {

namespace {

using Settings = ClipboardHistorySettings;

const QString limitKey = QStringLiteral("limit");
const QString chooseActionKey = QStringLiteral("chooseAction");
const QString promoteOnUseKey = QStringLiteral("promoteOnUse");
const QString ignorePrivateKey = QStringLiteral("ignorePrivate");
const QString playSoundKey = QStringLiteral("playSound");
const QString tileSizeKey = QStringLiteral("tileSize");
const QString alwaysShowInfoKey = QStringLiteral("alwaysShowInfo");
const QString keepOnTopKey = QStringLiteral("keepOnTop");
const QString fetchLinkTitlesKey = QStringLiteral("fetchLinkTitles");
const QString resetAfterKey = QStringLiteral("resetAfter");
const QString hotKeyKey = QStringLiteral("hotKey");

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool readBool(const QMap<QString, QString>& values, const QString& key, bool fallback) {
    const auto found = values.constFind(key);
    if (found == values.constEnd()) {
        return fallback;
    }
    if (*found == u"true") {
        return true;
    }
    if (*found == u"false") {
        return false;
    }
    return fallback;
}

std::optional<qint64> readResetAfter(const std::optional<QString>& text) {
    constexpr std::optional<qint64> fallback = 5;
    if (!text) {
        return fallback;
    }
    if (*text == u"never") {
        return std::nullopt;
    }
    const auto minutes = parseDecimalInteger(*text);
    if (!minutes || std::ranges::find(Settings::resetChoices, std::optional(*minutes)) ==
                        Settings::resetChoices.end()) {
        return fallback;
    }
    return minutes;
}

std::optional<HotKeyCombo> readHotKey(const std::optional<QString>& text) {
    if (!text) {
        return HotKeyCombo::default_;
    }
    if (*text == u"none") {
        return std::nullopt;
    }
    // A stored combination the system would refuse is not kept: the default works.
    const auto combo = HotKeyCombo::fromRawValue(*text);
    if (!combo || combo->validate()) {
        return HotKeyCombo::default_;
    }
    return combo;
}

std::optional<QString> valueOf(const QMap<QString, QString>& values, const QString& key) {
    const auto found = values.constFind(key);
    return found == values.constEnd() ? std::nullopt : std::optional(*found);
}

} // namespace

QString rawValue(Settings::ChooseAction action) {
    return action == Settings::ChooseAction::copy ? QStringLiteral("copy")
                                                  : QStringLiteral("paste");
}

std::optional<Settings::ChooseAction> chooseActionFromRawValue(const QString& text) {
    if (text == u"paste") {
        return Settings::ChooseAction::paste;
    }
    if (text == u"copy") {
        return Settings::ChooseAction::copy;
    }
    return std::nullopt;
}

QString rawValue(Settings::TileSize size) {
    switch (size) {
    case Settings::TileSize::small:
        return QStringLiteral("small");
    case Settings::TileSize::medium:
        return QStringLiteral("medium");
    case Settings::TileSize::large:
        return QStringLiteral("large");
    }
    return QStringLiteral("medium");
}

std::optional<Settings::TileSize> tileSizeFromRawValue(const QString& text) {
    for (Settings::TileSize size : Settings::allTileSizes) {
        if (rawValue(size) == text) {
            return size;
        }
    }
    return std::nullopt;
}

const QStringList& Settings::keys() {
    static const QStringList names{limitKey,          chooseActionKey, promoteOnUseKey,
                                   ignorePrivateKey,  playSoundKey,    tileSizeKey,
                                   alwaysShowInfoKey, keepOnTopKey,    fetchLinkTitlesKey,
                                   resetAfterKey,     hotKeyKey};
    return names;
}

Settings Settings::fromValues(const QMap<QString, QString>& values) {
    const Settings defaults;
    Settings settings;
    if (const auto text = valueOf(values, limitKey)) {
        settings.limit = HistoryLimit::fromRawValue(*text).value_or(defaults.limit);
    }
    if (const auto text = valueOf(values, chooseActionKey)) {
        settings.chooseAction = chooseActionFromRawValue(*text).value_or(defaults.chooseAction);
    }
    settings.promoteOnUse = readBool(values, promoteOnUseKey, defaults.promoteOnUse);
    settings.ignorePrivate = readBool(values, ignorePrivateKey, defaults.ignorePrivate);
    settings.playSound = readBool(values, playSoundKey, defaults.playSound);
    if (const auto text = valueOf(values, tileSizeKey)) {
        settings.tileSize = tileSizeFromRawValue(*text).value_or(defaults.tileSize);
    }
    settings.alwaysShowInfo = readBool(values, alwaysShowInfoKey, defaults.alwaysShowInfo);
    settings.keepOnTop = readBool(values, keepOnTopKey, defaults.keepOnTop);
    settings.fetchLinkTitles = readBool(values, fetchLinkTitlesKey, defaults.fetchLinkTitles);
    settings.resetAfterMinutes = readResetAfter(valueOf(values, resetAfterKey));
    settings.hotKey = readHotKey(valueOf(values, hotKeyKey));
    return settings;
}

QMap<QString, QString> Settings::values() const {
    return {
        {limitKey, limit.rawValue()},
        {chooseActionKey, rawValue(chooseAction)},
        {promoteOnUseKey, boolText(promoteOnUse)},
        {ignorePrivateKey, boolText(ignorePrivate)},
        {playSoundKey, boolText(playSound)},
        {tileSizeKey, rawValue(tileSize)},
        {alwaysShowInfoKey, boolText(alwaysShowInfo)},
        {keepOnTopKey, boolText(keepOnTop)},
        {fetchLinkTitlesKey, boolText(fetchLinkTitles)},
        {resetAfterKey,
         resetAfterMinutes ? QString::number(*resetAfterMinutes) : QStringLiteral("never")},
        {hotKeyKey, hotKey ? hotKey->rawValue() : QStringLiteral("none")},
    };
}

} // namespace vellomira
