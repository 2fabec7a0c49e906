#pragma once

#include "Core/Preferences.h"
#include "Features/ClipboardHistory/HistoryCoding.h"
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"
#include "Platform/ClipboardHistory/MemoryClipboardHost.h"

#include <gtest/gtest.h>

namespace vellomira::test {

// A clipboard feature over the in-memory host, with what tests do to it most: copy in
// another application, let the monitor see it, and look at the history and its files.
struct FeatureTest : ::testing::Test {
    static inline const QString plainText = QStringLiteral("public.utf8-plain-text");
    static inline const QString fileURL = QStringLiteral("public.file-url");
    static inline const QString concealed = QStringLiteral("org.nspasteboard.ConcealedType");
    static inline const QString root = MemoryClipboardHost::root;

    MemoryClipboardHost host;
    MemoryUserDefaults defaults;
    Preferences preferences{defaults};
    QList<QUuid> failures;
    std::unique_ptr<ClipboardHistoryFeature> feature = makeFeature();
    QUuid run = QUuid::createUuid();

    std::unique_ptr<ClipboardHistoryFeature> makeFeature() {
        return std::make_unique<ClipboardHistoryFeature>(
            preferences, host.environment(), [this](const QUuid& id) { failures.append(id); });
    }

    void startFeature() {
        ASSERT_NO_THROW(feature->start(run));
        ASSERT_TRUE(feature->isRunning());
    }

    // Another application copies; the monitor sees it at its next poll.
    void copy(std::vector<Pasteboard::Item> items) {
        host.pasteboard->copy(std::move(items));
        host.advance(0.5);
    }
    void copyText(const QString& text) { copy({{{plainText, text.toUtf8()}}}); }
    void copyPrivateText(const QString& text) {
        copy({{{plainText, text.toUtf8()}, {concealed, QByteArray()}}});
    }

    // Stops, loses the keychain item and starts a new feature over the same history; with
    // `keychainFailing` the keychain also fails while the feature starts.
    void restartWithoutKey(bool keychainFailing = false) {
        feature->stop();
        host.secrets->removeItem(MemoryClipboardHost::keyService, MemoryClipboardHost::keyAccount);
        feature = makeFeature();
        host.secrets->setFailing(keychainFailing);
        startFeature();
        host.secrets->setFailing(false);
    }

    const ClipboardItem& top() const { return feature->store().items().first(); }
    qsizetype count() const { return feature->store().items().size(); }

    QString itemDirectory(const QUuid& id) const {
        return root + QStringLiteral("/items/") + QString::fromLatin1(HistoryCoding::uuidText(id));
    }
    QString thumbnailPath(const QUuid& id) const {
        return root + QStringLiteral("/thumbs/") +
               QString::fromLatin1(HistoryCoding::uuidText(id)) + QStringLiteral(".png");
    }
    std::optional<HistoryIndex> savedIndex() const {
        const std::optional<QByteArray> bytes =
            host.files->read(root + QStringLiteral("/index.json"));
        if (!bytes) {
            return std::nullopt;
        }
        return HistoryIndex::decoded(*bytes);
    }
    // Writes an index as an earlier run would have left it.
    void putIndex(const QList<ClipboardItem>& items, const QList<ItemList>& lists = {}) {
        host.files->putFile(root + QStringLiteral("/index.json"),
                            HistoryIndex::make(items, lists).encoded());
    }
};

} // namespace vellomira::test
