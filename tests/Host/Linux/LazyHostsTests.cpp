#include "Host/AudioSystemError.h"
#include "Host/Linux/DesktopEntries.h"
#include "Host/Linux/HostModuleError.h"
#include "Host/Linux/LazyAudioSystem.h"
#include "Host/Linux/LazySoundPlayer.h"
#include "Host/Linux/LazyWebFetcher.h"
#include "Host/Linux/QtScheduler.h"
#include "Host/Memory/ManualClock.h"
#include "Host/Memory/ManualScheduler.h"
#include "Host/Memory/MemoryAudioSystem.h"
#include "Host/Memory/MemorySoundPlayer.h"
#include "Host/Memory/MemoryWebFetcher.h"
#include "Support/Fixtures.h"
#include "Support/ScopedEnvironment.h"
#include "Support/SettledDesktopEntries.h"

#include <QUrl>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <thread>
#include <vector>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

const std::vector<QString> programModules = {QStringLiteral(VELLOMIRA_PROGRAM_MODULE_DIR)};
const std::vector<QString> nowhere = {QStringLiteral("/nonexistent/vellomira")};

// A make that counts its calls and hands out `host`, or fails as a missing module does.
template <class Host>
typename LazyHost<Host>::Make counted(std::atomic<int>& calls, std::unique_ptr<Host> host) {
    auto shared = std::make_shared<std::unique_ptr<Host>>(std::move(host));
    return [&calls, shared]() -> std::unique_ptr<Host> {
        ++calls;
        if (!*shared) {
            throw HostModuleError("module test could not be loaded");
        }
        return std::move(*shared);
    };
}

TEST(LazyHostTest, MakesTheHostOnceOnFirstUseEvenWhenManyThreadsAskAtOnce) {
    for (const bool loads : {true, false}) {
        std::atomic<int> calls = 0;
        LazyHost<SoundPlayer> host(
            counted<SoundPlayer>(calls, loads ? std::make_unique<MemorySoundPlayer>() : nullptr));
        EXPECT_EQ(calls, 0);

        constexpr int threads = 8;
        std::latch start(threads);
        std::vector<SoundPlayer*> seen(threads);
        std::vector<std::jthread> askers;
        for (int i = 0; i < threads; ++i) {
            askers.emplace_back([&, i] {
                start.arrive_and_wait();
                seen[i] = host.get();
            });
        }
        askers.clear();
        EXPECT_EQ(calls, 1) << loads;
        for (SoundPlayer* player : seen) {
            EXPECT_EQ(player, seen.front());
            EXPECT_EQ(player != nullptr, loads);
        }
        // A module that did not load is not tried again at every call.
        EXPECT_EQ(host.get(), seen.front());
        EXPECT_EQ(calls, 1);
    }
}

TEST(LazyHostsTest, ForwardToTheHostTheyMakeOnTheirFirstCall) {
    std::atomic<int> webCalls = 0;
    auto web = std::make_unique<MemoryWebFetcher>();
    MemoryWebFetcher& memoryWeb = *web;
    const QUrl page(QStringLiteral("https://example.com/"));
    memoryWeb.respond(page, "<title>x</title>");
    LazyWebFetcher fetcher(counted<WebFetcher>(webCalls, std::move(web)));
    EXPECT_EQ(webCalls, 0);
    EXPECT_EQ(fetcher.get(page, 100, {}), QByteArray("<title>x</title>"));
    EXPECT_EQ(fetcher.get(QUrl(QStringLiteral("https://example.com/other")), 7, {}), std::nullopt);
    EXPECT_EQ(webCalls, 1);
    ASSERT_EQ(memoryWeb.requests().size(), 2);
    EXPECT_EQ(memoryWeb.requests()[1].byteLimit, 7);

    std::atomic<int> soundCalls = 0;
    auto sound = std::make_unique<MemorySoundPlayer>();
    MemorySoundPlayer& memorySound = *sound;
    LazySoundPlayer player(counted<SoundPlayer>(soundCalls, std::move(sound)));
    EXPECT_EQ(soundCalls, 0);
    player.play(QStringLiteral("Tink"));
    player.play(QStringLiteral("Beep"));
    EXPECT_EQ(soundCalls, 1);
    EXPECT_EQ(memorySound.played(), QStringList({QStringLiteral("Tink"), QStringLiteral("Beep")}));

    ManualClock clock;
    ManualScheduler scheduler(clock);
    std::atomic<int> audioCalls = 0;
    auto memory = std::make_unique<MemoryAudioSystem>(scheduler);
    MemoryAudioSystem& memoryAudio = *memory;
    LazyAudioSystem audio(counted<AudioSystem>(audioCalls, std::move(memory)));
    EXPECT_EQ(audioCalls, 0);
    memoryAudio.play(4242, QStringLiteral("org.example.Player"), QStringLiteral("Player"));
    EXPECT_TRUE(audio.isAvailable());
    EXPECT_EQ(audio.processes(), memoryAudio.processes());
    EXPECT_EQ(audio.processes().size(), 1u);
    const auto observation =
        audio.observe({AudioSystem::Change::defaultDevice}, [](const AudioSystem::Event&) {});
    EXPECT_TRUE(memoryAudio.isObserved(AudioSystem::Change::defaultDevice));
    memoryAudio.setAlertVolumeReading(30);
    EXPECT_EQ(audio.alertVolume(), 30);
    memoryAudio.setAvailable(false);
    EXPECT_FALSE(audio.isAvailable());
    EXPECT_EQ(audioCalls, 1);
}

// What the mixer lists a process as: the application its desktop entry names, found by the id
// its streams give, else by its program, matched as windows are; else what its streams say.
TEST(LazyHostsTest, TheAudioSystemNamesProcessesAsTheirDesktopEntriesDo) {
    ManualClock clock;
    ManualScheduler scheduler(clock);
    auto memory = std::make_unique<MemoryAudioSystem>(scheduler);
    MemoryAudioSystem& server = *memory;
    test::SettledDesktopEntries index(
        DesktopEntries::Places::of({test::fixturePath(QStringLiteral("DesktopEntries"))}));
    index.settle();
    LazyAudioSystem audio([&] { return std::move(memory); }, index.entries);
    struct Case {
        const char* name;
        // What the streams say: the id, the application's name, the program.
        QString id;
        QString streamName;
        QString program;
        // What the process is listed as.
        QString bundleID;
        QString listedName;
    };
    const std::vector<Case> cases = {
        {"an id that is an entry's", u"org.gnome.TextEditor"_s, u"gnome-text-editor"_s,
         u"gnome-text-editor"_s, u"org.gnome.TextEditor"_s, u"Editor de texto"_s},
        {"a program that is an entry's id",
         {},
         u"lxterminal"_s,
         u"lxterminal"_s,
         u"lxterminal"_s,
         u"LXTerminal"_s},
        {"a program named as an entry's window class",
         {},
         u"xterm"_s,
         u"xterm"_s,
         u"debian-xterm"_s,
         u"XTerm"_s},
        {"a program of no entry", {}, u"binario"_s, u"pacat"_s, {}, u"binario"_s},
        {"a program whose entry is hidden", {}, u"oculta"_s, u"oculta"_s, {}, u"oculta"_s},
        {"an id of no entry, from a program of one", u"org.example.Reproductor"_s, u"reproductor"_s,
         u"xterm"_s, u"org.example.Reproductor"_s, u"reproductor"_s},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& row = cases[i];
        server.play(qint32(100 + i), row.id, row.streamName, row.program);
    }
    const std::vector<AudioSystem::Process> listed = audio.processes();
    ASSERT_EQ(listed.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& row = cases[i];
        SCOPED_TRACE(row.name);
        const auto process = std::find_if(listed.begin(), listed.end(),
                                          [&](const auto& p) { return p.pid == qint32(100 + i); });
        ASSERT_NE(process, listed.end());
        EXPECT_EQ(process->bundleID, row.bundleID);
        EXPECT_EQ(process->name, row.listedName);
        EXPECT_EQ(process->program, row.program);
    }
}

// A module that cannot be loaded gives each seam's own failure, which its callers handle.
TEST(LazyHostsTest, WithoutTheirModuleTheyFailAsTheirSeamsDo) {
    std::atomic<int> calls = 0;
    LazyWebFetcher fetcher(counted<WebFetcher>(calls, nullptr));
    EXPECT_EQ(fetcher.get(QUrl(QStringLiteral("https://example.com/")), 100, {}), std::nullopt);

    LazySoundPlayer player(nowhere);
    player.play(QStringLiteral("Tink"));

    // As when no sound server answers.
    LazyAudioSystem audio(counted<AudioSystem>(calls, nullptr));
    using Direction = AudioSystem::Direction;
    EXPECT_FALSE(audio.isAvailable());
    EXPECT_TRUE(audio.processes().empty());
    EXPECT_EQ(audio.processInfo(1), std::nullopt);
    EXPECT_TRUE(audio.devices(Direction::output).empty());
    EXPECT_TRUE(audio.devices(Direction::input).empty());
    EXPECT_EQ(audio.defaultDevice(Direction::output), std::nullopt);
    audio.setDefaultDevice(Direction::output, QStringLiteral("speakers"));
    audio.setVolume(Direction::output, QStringLiteral("speakers"), 0, 0.5f);
    audio.setMuted(Direction::output, QStringLiteral("speakers"), 0, true);
    EXPECT_FALSE(audio.setSampleRate(QStringLiteral("speakers"), 48000));
    EXPECT_TRUE(audio.aggregateDevices().empty());
    audio.destroyAggregateDevice(1);
    EXPECT_EQ(audio.alertVolume(), std::nullopt);
    audio.setAlertVolume(50);
    EXPECT_NE(audio.observe({AudioSystem::Change::devices}, [](const AudioSystem::Event&) {}),
              nullptr);
    try {
        audio.openTap(AudioSystem::TapRequest{}, [](auto, auto) {});
        ADD_FAILURE() << "a tap opened without a sound server";
    } catch (const AudioSystemError& error) {
        EXPECT_EQ(error.kind(), AudioSystemError::Kind::failed);
    }
    EXPECT_EQ(calls, 2);
}

// The program's modules as built beside it, through the proxies the program uses.
TEST(LazyHostsTest, ReachTheHostsInTheProgramsModules) {
    // The policy is the program's own code, called by the module's fetcher before anything goes
    // to the network: refusing every URL keeps the test off it.
    QList<QUrl> vetted;
    LazyWebFetcher fetcher(CurlWebFetcher::Policy{[&vetted](const QUrl& url) {
                                                      vetted.append(url);
                                                      return false;
                                                  },
                                                  [](const QByteArray&) { return false; }},
                           programModules);
    const QUrl page(QStringLiteral("https://example.com/"));
    EXPECT_EQ(fetcher.get(page, 100, {}), std::nullopt);
    EXPECT_EQ(vetted, QList<QUrl>({page}));

    LazySoundPlayer player(programModules);
    player.play(QStringLiteral("Tink"));

    // No server at that address: the module's host is unavailable, and its refusal of a tap
    // reaches the program as the seam's error.
    test::ScopedEnvironment environment;
    environment.set("PULSE_SERVER", "unix:/nonexistent/vellomira/native");
    QtScheduler scheduler;
    LazyAudioSystem audio(scheduler, programModules);
    EXPECT_FALSE(audio.isAvailable());
    EXPECT_THROW(audio.openTap(AudioSystem::TapRequest{}, [](auto, auto) {}), AudioSystemError);
}

} // namespace
} // namespace vellomira
