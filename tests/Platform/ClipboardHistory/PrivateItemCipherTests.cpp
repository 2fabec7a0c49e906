#include "Host/Linux/SecretServiceStore.h"
#include "Host/Memory/MemorySecretStore.h"
#include "Platform/ClipboardHistory/CipherError.h"
#include "Platform/ClipboardHistory/KeychainKeyProvider.h"
#include "Platform/ClipboardHistory/PrivateItemCipher.h"
#include "Support/CaseName.h"

#include <QRegularExpression>
#include <QUuid>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace vellomira {
namespace {

const QString service = QStringLiteral("app.vellomira.clipboard-history");
const QString account = QStringLiteral("history-key");
const QString bundle = QStringLiteral("app.vellomira");

QByteArray countingKey() {
    QByteArray key;
    for (int i = 0; i < 32; ++i) {
        key.append(static_cast<char>(i));
    }
    return key;
}

struct PrivateItemCipherTest : ::testing::Test {
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    std::shared_ptr<KeychainKeyProvider> provider =
        std::make_shared<KeychainKeyProvider>(store, bundle);
    PrivateItemCipher cipher{provider};

    CipherError::Kind errorOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const CipherError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "no CipherError thrown";
        return CipherError::Kind::corrupt;
    }
};

TEST_F(PrivateItemCipherTest, TheFirstSealMakesAndStoresTheKeyThatOpensTheBox) {
    EXPECT_EQ(provider->service(), service);
    const QByteArray box = cipher.seal("secret");
    EXPECT_EQ(box.size(), 6 + 28);
    const std::optional<QByteArray> stored = store->item(service, account);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 32);
    EXPECT_EQ(cipher.open(box), QByteArray("secret"));

    // A new provider over the same store (the next launch) reads the same key.
    PrivateItemCipher later{std::make_shared<KeychainKeyProvider>(store, bundle)};
    EXPECT_EQ(later.open(box), QByteArray("secret"));
}

TEST_F(PrivateItemCipherTest, OpeningAndCheckingNeverCreateTheKey) {
    EXPECT_FALSE(cipher.isKeyAvailable());
    EXPECT_EQ(errorOf([&] { cipher.open(QByteArray(40, 'x')); }),
              CipherError::Kind::keyUnavailable);
    EXPECT_EQ(store->addCount(), 0);
    EXPECT_FALSE(store->item(service, account));
}

TEST_F(PrivateItemCipherTest, SealingTwiceUsesFreshNoncesAndEmptyPlaintextsSeal) {
    const QByteArray first = cipher.seal("same");
    const QByteArray second = cipher.seal("same");
    EXPECT_NE(first, second);
    EXPECT_NE(first.left(12), second.left(12));
    EXPECT_EQ(cipher.open(first), QByteArray("same"));
    EXPECT_EQ(cipher.open(second), QByteArray("same"));

    const QByteArray empty = cipher.seal(QByteArray());
    EXPECT_EQ(empty.size(), 28);
    EXPECT_EQ(cipher.open(empty), QByteArray());
}

TEST_F(PrivateItemCipherTest, DamagedBoxesAreCorrupt) {
    const QByteArray box = cipher.seal("payload of some length");
    struct Case {
        const char* name;
        QByteArray box;
    };
    std::vector<Case> cases = {
        {"empty", QByteArray()},
        {"oneByteShort", QByteArray(27, '\0')},
        {"noPayloadWrongTag", QByteArray(28, '\0')},
    };
    for (const int offset :
         {0, 11, 12, static_cast<int>(box.size()) - 17, static_cast<int>(box.size()) - 1}) {
        QByteArray flipped = box;
        flipped[offset] = static_cast<char>(flipped[offset] ^ 0x01);
        cases.push_back({"flippedByte", flipped});
    }
    cases.push_back({"truncated", box.left(box.size() - 1)});
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(errorOf([&] { cipher.open(row.box); }), CipherError::Kind::corrupt);
    }
}

TEST_F(PrivateItemCipherTest, OpensTheStandardTestVectorLaidOutAsNonceCiphertextTag) {
    // AES-256-GCM with a zero key and nonce over one zero block (the GCM paper's case 14).
    store->setItem(service, account, QByteArray(32, '\0'));
    const QByteArray box = QByteArray(12, '\0') +
                           QByteArray::fromHex("cea7403d4d606b6e074ec5d3baf39d18") +
                           QByteArray::fromHex("d0d1c8a799996bf0265b98b5d48ab919");
    EXPECT_EQ(cipher.open(box), QByteArray(16, '\0'));
}

TEST_F(PrivateItemCipherTest, KeyedFingerprintsAreStableKeyedHexDigests) {
    store->setItem(service, account, countingKey());
    const QString plain =
        QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    // HKDF-SHA256 (no salt, the fingerprint info text) then HMAC-SHA256, computed apart.
    EXPECT_EQ(cipher.keyedFingerprint(plain),
              QStringLiteral("7185806c55101bb4367dc87b0818985de718a05aa492ef066cefb3ee5eb7aa3c"));
    EXPECT_EQ(cipher.keyedFingerprint(plain), cipher.keyedFingerprint(plain));
    EXPECT_NE(cipher.keyedFingerprint(plain), cipher.keyedFingerprint(QStringLiteral("other")));

    // Another key gives another fingerprint of the same content.
    auto otherStore = std::make_shared<MemorySecretStore>();
    PrivateItemCipher other{std::make_shared<KeychainKeyProvider>(otherStore, bundle)};
    const QString fresh = other.keyedFingerprint(plain);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(fresh).hasMatch());
    EXPECT_NE(fresh, cipher.keyedFingerprint(plain));
}

TEST_F(PrivateItemCipherTest, AnUnusableStoreNeverLeadsToANewKey) {
    struct Case {
        const char* name;
        std::function<void(MemorySecretStore&)> arrange;
    };
    const std::vector<Case> cases = {
        {"itemOfWrongLength",
         [](MemorySecretStore& s) { s.setItem(service, account, QByteArray(31, 'k')); }},
        {"lockedStore", [](MemorySecretStore& s) { s.setFailing(true); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto failing = std::make_shared<MemorySecretStore>();
        row.arrange(*failing);
        PrivateItemCipher damaged{std::make_shared<KeychainKeyProvider>(failing, bundle)};
        EXPECT_EQ(errorOf([&] { damaged.seal("x"); }), CipherError::Kind::keyUnavailable);
        EXPECT_EQ(errorOf([&] { damaged.keyedFingerprint(QStringLiteral("x")); }),
                  CipherError::Kind::keyUnavailable);
        EXPECT_EQ(errorOf([&] { damaged.open(QByteArray(30, 'x')); }),
                  CipherError::Kind::keyUnavailable);
        EXPECT_FALSE(damaged.isKeyAvailable());
        EXPECT_EQ(failing->addCount(), 0);
        // Nothing was cached: every call asked the store again.
        EXPECT_EQ(failing->readCount(), 4);
    }
    auto damagedStore = std::make_shared<MemorySecretStore>();
    damagedStore->setItem(service, account, QByteArray(31, 'k'));
    KeychainKeyProvider(damagedStore, bundle).key(true);
    EXPECT_EQ(damagedStore->item(service, account), QByteArray(31, 'k'));
}

// Whether a key could be had now, as the panel asks it: a locked keyring tells a missing key
// missing too, and only whether it would keep a new one tells first use apart. Asking never
// makes the key.
TEST(KeychainKeyProviderTest, AKeyCanBeHadWhereItIsReadOrANewOneWouldBeKept) {
    struct Case {
        const char* name;
        std::function<void(MemorySecretStore&)> arrange;
        bool canProvide;
    };
    const auto keep = [](MemorySecretStore& s) { s.setItem(service, account, countingKey()); };
    const std::vector<Case> cases = {
        {"keyKept", keep, true},
        {"noKeyYet", [](MemorySecretStore&) {}, true},
        {"noKeyYetLocked", [](MemorySecretStore& s) { s.setLocked(true); }, false},
        {"keyKeptLocked",
         [&](MemorySecretStore& s) {
             keep(s);
             s.setLocked(true);
         },
         false},
        {"unreachable", [](MemorySecretStore& s) { s.setFailing(true); }, false},
        {"damagedKey",
         [](MemorySecretStore& s) { s.setItem(service, account, QByteArray(31, 'k')); }, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto store = std::make_shared<MemorySecretStore>();
        row.arrange(*store);
        EXPECT_EQ(KeychainKeyProvider(store, bundle).canProvideKey(), row.canProvide);
        EXPECT_EQ(store->addCount(), 0);
    }
}

TEST(SymmetricKeyTest, KeyBytesTakenFromTheKeychainAreWipedInPlace) {
    QByteArray read(32, 'k');
    const char* memory = read.constData();
    const std::optional<SymmetricKey> key = SymmetricKey::takeFromBytes(read);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->toByteArray(), QByteArray(32, 'k'));
    EXPECT_EQ(read.constData(), memory);
    EXPECT_EQ(read, QByteArray(32, '\0'));

    // Bytes another array still holds are that array's to keep.
    QByteArray shared(32, 's');
    const QByteArray other = shared;
    ASSERT_TRUE(SymmetricKey::takeFromBytes(shared));
    EXPECT_EQ(other, QByteArray(32, 's'));
}

TEST_F(PrivateItemCipherTest, AKeyOnceReadIsNotAskedForAgain) {
    cipher.seal("x");
    const int reads = store->readCount();
    cipher.seal("y");
    cipher.open(cipher.seal("z"));
    EXPECT_TRUE(cipher.isKeyAvailable());
    EXPECT_EQ(store->readCount(), reads);
    EXPECT_EQ(store->addCount(), 1);
}

TEST_F(PrivateItemCipherTest, AKeyAddedByAnotherProcessInTheMeantimeWins) {
    const QByteArray theirs(32, 'T');
    store->beforeNextAdd([&] { store->setItem(service, account, theirs); });
    ASSERT_TRUE(provider->key(true));
    EXPECT_EQ(provider->key(false)->toByteArray(), theirs);
    EXPECT_EQ(store->item(service, account), theirs);
}

TEST_F(PrivateItemCipherTest, AFailedAddOrAnUnreadableWinnerGivesNoKeyAndCachesNothing) {
    store->beforeNextAdd([&] { store->setFailing(true); });
    EXPECT_FALSE(provider->key(true));
    store->setFailing(false);

    // The other process's item cannot be read back.
    store->beforeNextAdd([&] { store->setItem(service, account, QByteArray(5, 'x')); });
    EXPECT_FALSE(provider->key(true));
    store->removeItem(service, account);

    EXPECT_TRUE(provider->key(true));
    EXPECT_EQ(store->item(service, account)->size(), 32);
}

TEST_F(PrivateItemCipherTest, TheCreationRuleKeepsAMissingKeyMissing) {
    bool mayCreate = false;
    PrivateItemCipher guarded{provider, [&] { return mayCreate; }};
    EXPECT_EQ(errorOf([&] { guarded.seal("x"); }), CipherError::Kind::keyUnavailable);
    EXPECT_EQ(errorOf([&] { guarded.keyedFingerprint(QStringLiteral("x")); }),
              CipherError::Kind::keyUnavailable);
    EXPECT_EQ(store->addCount(), 0);

    // Copies share the rule; once it allows, the key is made, and an existing key is used
    // whatever the rule says.
    const PrivateItemCipher copy = guarded;
    mayCreate = true;
    const QByteArray box = copy.seal("x");
    mayCreate = false;
    EXPECT_EQ(guarded.open(guarded.seal("y")), QByteArray("y"));
    EXPECT_EQ(guarded.open(box), QByteArray("x"));
}

TEST_F(PrivateItemCipherTest, ConcurrentFirstCallsMakeOneKey) {
    std::vector<std::thread> threads;
    std::vector<QByteArray> keys(8);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] { keys[i] = provider->key(true)->toByteArray(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(store->addCount(), 1);
    for (const QByteArray& key : keys) {
        EXPECT_EQ(key, keys.front());
    }
}

TEST(KeychainKeyProviderOnLinuxTest, TheKeyIsMadeOnceInTheKeyringAndFoundByTheNextLaunch) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        GTEST_SKIP() << "no session bus; run under scripts/with-test-services.sh";
    }
    // A program identifier of this case alone: the keyring is shared by every case.
    const QString program =
        QStringLiteral("app.vellomira.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto keyring = std::make_shared<SecretServiceStore>();
    PrivateItemCipher first{std::make_shared<KeychainKeyProvider>(keyring, program)};
    EXPECT_FALSE(first.isKeyAvailable());
    const QByteArray box = first.seal("secreto");

    PrivateItemCipher next{std::make_shared<KeychainKeyProvider>(keyring, program)};
    EXPECT_TRUE(next.isKeyAvailable());
    EXPECT_EQ(next.open(box), QByteArray("secreto"));
    const SecretStore::ReadResult stored =
        keyring->read(program + QStringLiteral(".clipboard-history"), account);
    EXPECT_EQ(stored.status, SecretStore::ReadStatus::found);
    EXPECT_EQ(stored.data.size(), 32);
}

} // namespace
} // namespace vellomira
