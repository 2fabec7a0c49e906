#include "App/BundleInfo.h"

namespace vellomira {

const QString BundleInfo::shortVersionKey = QStringLiteral("CFBundleShortVersionString");
const QString BundleInfo::versionKey = QStringLiteral("CFBundleVersion");
const QString BundleInfo::feedURLKey = QStringLiteral("VellomiraUpdateFeedURL");
const QString BundleInfo::publicKeyKey = QStringLiteral("VellomiraUpdatePublicKey");

BundleInfo BundleInfo::current() {
    BundleInfo bundle;
    bundle.identifier = QStringLiteral(VELLOMIRA_BUNDLE_IDENTIFIER);
    bundle.info.insert(shortVersionKey, QStringLiteral(VELLOMIRA_SHORT_VERSION));
    bundle.info.insert(versionKey, QStringLiteral(VELLOMIRA_BUILD_VERSION));
    return bundle;
}

std::optional<QString> BundleInfo::string(const QString& key) const {
    const QVariant value = info.value(key);
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

} // namespace vellomira
