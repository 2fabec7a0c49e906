#include "Host/Linux/PosixFileSystem.h"
#include "Host/Linux/SystemClock.h"
#include "Host/Linux/XdgAppDirectories.h"
#include "Host/Memory/ManualClock.h"
#include "Host/Memory/MemoryAppDirectories.h"
#include "Host/Memory/MemoryApplications.h"
#include "Host/Memory/MemoryFileSystem.h"
#include "Host/Memory/MemoryPasteboard.h"
#include "Host/Memory/MemorySecretStore.h"
#include "Host/Memory/MemorySoundPlayer.h"
#include "Host/Memory/MemorySystemEnvironment.h"
#include "Platform/ClipboardHistory/ClipboardHistoryEnvironment.h"
#include "Platform/ClipboardHistory/KeychainKeyProvider.h"
#include "Support/ScopedEnvironment.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

struct ClipboardHistoryEnvironmentTest : ::testing::Test {
    std::shared_ptr<MemoryApplications> applications = std::make_shared<MemoryApplications>();
    std::shared_ptr<MemorySystemEnvironment> system = std::make_shared<MemorySystemEnvironment>();
    std::shared_ptr<MemorySoundPlayer> sound = std::make_shared<MemorySoundPlayer>();
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<MemoryFileSystem> files = std::make_shared<MemoryFileSystem>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

    ClipboardHistoryHosts hosts(std::optional<QString> bundle) {
        ClipboardHistoryHosts hosts;
        hosts.bundleIdentifier = std::move(bundle);
        hosts.directories = std::make_shared<MemoryAppDirectories>(
            QStringLiteral("/home/ana/.local/share"), QStringLiteral("/run/user/1000"));
        hosts.pasteboard = std::make_shared<MemoryPasteboard>();
        hosts.secrets = secrets;
        hosts.applications = applications;
        hosts.system = system;
        hosts.sound = sound;
        hosts.clock = clock;
        hosts.files = files;
        return hosts;
    }
};

TEST_F(ClipboardHistoryEnvironmentTest, TheIdentifierNamesTheDirectoryTheKeyAndTheMarker) {
    struct Case {
        const char* name;
        std::optional<QString> bundle;
        QString identifier;
    };
    const Case cases[] = {
        {"withIdentifier", QStringLiteral("app.vellomira"), QStringLiteral("app.vellomira")},
        {"withoutIdentifier", std::nullopt, QStringLiteral("app.vellomira.local")},
        {"emptyIdentifier", QString(), QStringLiteral("app.vellomira.local")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto environment = ClipboardHistoryEnvironment::live(hosts(row.bundle));
        EXPECT_EQ(environment.rootDirectory, QStringLiteral("/home/ana/.local/share/") +
                                                 row.identifier +
                                                 QStringLiteral("/ClipboardHistory"));
        EXPECT_EQ(environment.sourceIdentifier, row.identifier);
        EXPECT_EQ(environment.temporaryDirectory, QStringLiteral("/run/user/1000"));
        EXPECT_EQ(environment.pollInterval, 0.5);
        const auto* provider = dynamic_cast<KeychainKeyProvider*>(environment.keyProvider.get());
        ASSERT_NE(provider, nullptr);
        EXPECT_EQ(provider->service(), row.identifier + QStringLiteral(".clipboard-history"));
    }
    // Building it touches no file and no key.
    EXPECT_TRUE(files->paths().isEmpty());
    EXPECT_EQ(secrets->readCount(), 0);
}

TEST_F(ClipboardHistoryEnvironmentTest, TheFunctionsAskTheHosts) {
    const auto environment =
        ClipboardHistoryEnvironment::live(hosts(QStringLiteral("app.vellomira")));
    EXPECT_FALSE(environment.frontmostApp());
    applications->launch({QStringLiteral("org.gnome.gedit"), QStringLiteral("Editor"), 42},
                         QStringLiteral("notas.txt"));
    applications->launch({std::nullopt, std::nullopt, 43}, QString());
    applications->bringToFront(42);
    EXPECT_EQ(environment.frontmostApp(),
              (SourceApp{QStringLiteral("org.gnome.gedit"), QStringLiteral("Editor"), 42}));
    EXPECT_EQ(environment.windowTitle(42), QStringLiteral("notas.txt"));
    EXPECT_FALSE(environment.windowTitle(43));

    EXPECT_FALSE(environment.isAccessibilityTrusted());
    system->trusted = true;
    EXPECT_TRUE(environment.isAccessibilityTrusted());

    environment.playSound();
    EXPECT_EQ(sound->played(), QStringList{QStringLiteral("Tink")});
    clock->advance(5);
    EXPECT_EQ(environment.now(), clock->now());

    // The key goes to the secret store under the history's service name.
    ASSERT_TRUE(environment.keyProvider->key(true));
    EXPECT_TRUE(secrets->item(QStringLiteral("app.vellomira.clipboard-history"),
                              QStringLiteral("history-key")));
}

TEST(SourceAppTest, EqualityComparesEveryField) {
    const SourceApp app{QStringLiteral("org.gnome.gedit"), QStringLiteral("Editor"), 1};
    EXPECT_NE(app, (SourceApp{QStringLiteral("org.gnome.gedit"), QStringLiteral("Editor"), 2}));
    EXPECT_EQ((SourceApp{QStringLiteral("x"), std::nullopt, 3}),
              (SourceApp{QStringLiteral("x"), std::nullopt, 3}));
    EXPECT_NE((SourceApp{QStringLiteral("x"), std::nullopt, 3}),
              (SourceApp{QStringLiteral("x"), QString(), 3}));
}

TEST(ClipboardHistoryEnvironmentOnLinuxTest, TheHistoryLivesInTheXdgDataDirectory) {
    QTemporaryDir home;
    test::ScopedEnvironment variables;
    variables.set("XDG_DATA_HOME", QFile::encodeName(home.path()));
    ClipboardHistoryHosts hosts;
    hosts.bundleIdentifier = QStringLiteral("app.vellomira");
    hosts.directories = std::make_shared<XdgAppDirectories>();
    hosts.files = std::make_shared<PosixFileSystem>();
    hosts.clock = std::make_shared<SystemClock>();
    const auto environment = ClipboardHistoryEnvironment::live(hosts);
    EXPECT_EQ(environment.rootDirectory,
              home.path() + QStringLiteral("/app.vellomira/ClipboardHistory"));
    EXPECT_FALSE(environment.temporaryDirectory.isEmpty());
    EXPECT_FALSE(hosts.files->exists(environment.rootDirectory));
}

} // namespace
} // namespace vellomira
