#include "Platform/AppVolume/MixerTestFixture.h"

namespace vellomira::test {
namespace {

std::vector<QString> ids(const std::vector<AppAudioRow>& rows) {
    std::vector<QString> result;
    for (const AppAudioRow& row : rows) {
        result.push_back(row.id);
    }
    return result;
}

TEST_F(MixerTest, TheListKeepsWhatPlayedForAMinuteThenTheOpenApplications) {
    explained();
    start();
    play(101, player, QStringLiteral("Player"));
    host.applications->launch(
        {QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), 105});
    // The program's own streams (its taps play through them) are never an application.
    host.audio->play(MemoryMixerHost::ownPID, QStringLiteral("vellomira"),
                     QStringLiteral("Vellomira"));
    feature->beginObserving();
    host.settle();
    EXPECT_EQ(ids(feature->rows()), std::vector<QString>{player});
    EXPECT_EQ(ids(feature->listRows()),
              (std::vector<QString>{player, QStringLiteral("org.example.Editor")}));
    EXPECT_EQ(feature->playingIDs(), QSet<QString>{player});

    // A change of the server's processes is read at once, not at the next poll.
    host.audio->play(102, browser, QStringLiteral("Browser"));
    host.scheduler->runPending();
    EXPECT_EQ(feature->rows().size(), 2u);

    host.audio->pause(101);
    host.scheduler->runPending();
    EXPECT_EQ(ids(feature->rows()), std::vector<QString>{browser});
    EXPECT_EQ(feature->playingIDs(), QSet<QString>{browser});
    host.advance(59);
    EXPECT_EQ(ids(feature->listRows()),
              (std::vector<QString>{browser, player, QStringLiteral("org.example.Editor")}));
    host.advance(2);
    // Heard ones first, then the open applications by name.
    EXPECT_EQ(ids(feature->listRows()),
              (std::vector<QString>{browser, QStringLiteral("org.example.Editor"), player}));

    // With the panel closed only what plays is listed (a level keeps the monitor going).
    feature->setPercent(50, browser);
    feature->endObserving();
    host.advance(2);
    EXPECT_EQ(ids(feature->listRows()), std::vector<QString>{browser});
}

TEST_F(MixerTest, HelpersPlayForTheApplicationThatStartedThem) {
    start();
    play(101, browser, QStringLiteral("Browser"));
    // The browser's audio service, two generations down, with no window of its own.
    host.audio->setProcessInfo(201,
                               AudioSystem::ProcessInfo{101, QStringLiteral("browser-zygote")});
    host.audio->setProcessInfo(202, AudioSystem::ProcessInfo{201, QStringLiteral("audio-service")});
    host.audio->play(202, {}, {});
    // Processes nobody can name: the identifier, else nothing.
    host.audio->play(203, QStringLiteral("org.example.Daemon"), {});
    host.audio->setProcessInfo(203, AudioSystem::ProcessInfo{1, {}});
    host.audio->play(204, {}, {});
    host.audio->setProcessInfo(204, AudioSystem::ProcessInfo{1, QStringLiteral("beep")});
    feature->beginObserving();
    host.settle();

    const std::vector<AppAudioRow> expected = {
        {QStringLiteral("beep"), QStringLiteral("beep"), std::nullopt, {204}},
        {browser, QStringLiteral("Browser"), browser, {101, 202}},
        {QStringLiteral("org.example.Daemon"),
         QStringLiteral("org.example.Daemon"),
         QStringLiteral("org.example.Daemon"),
         {203}},
    };
    EXPECT_EQ(feature->rows(), expected);
}

TEST_F(MixerTest, ThePanelCannotOpenOnAStoppedMixer) {
    feature = makeFeature();
    feature->beginObserving();
    EXPECT_FALSE(feature->isObserving());
    start();
    EXPECT_FALSE(feature->isObserving()) << "the panel was never open";
}

TEST_F(MixerTest, IconsComeFromTheApplicationAndAreKept) {
    feature = makeFeature();
    host.launcher->setIcon(player, "player.png");
    host.launcher->setIcon(QStringLiteral("org.example.Shell"), "shell.png");
    host.applications->launch({QStringLiteral("org.example.Shell"), QStringLiteral("Shell"), 300});

    EXPECT_EQ(feature->icon({player, QStringLiteral("Player"), player, {101}}), "player.png");
    EXPECT_EQ(feature->icon(
                  {QStringLiteral("helper"), QStringLiteral("helper"), std::nullopt, {299, 300}}),
              "shell.png");
    // Nothing to go by: the generic picture of a program.
    EXPECT_EQ(feature->icon({QStringLiteral("x"), QStringLiteral("x"), std::nullopt, {}}),
              QByteArray());
    const int lookups = host.launcher->iconLookupCount();
    EXPECT_EQ(feature->icon({player, QStringLiteral("Player"), player, {101}}), "player.png");
    EXPECT_EQ(host.launcher->iconLookupCount(), lookups);
}

// The desktop's applications are read after the program starts, and again as they are installed:
// an icon not found is asked for again once they change, while the mixer runs.
TEST_F(MixerTest, AnIconNotFoundIsAskedForAgainWhenTheApplicationsChange) {
    start();
    int told = 0;
    QObject::connect(feature.get(), &AppVolumeFeature::iconsChanged, [&] { ++told; });
    const AppAudioRow row{player, QStringLiteral("Player"), player, {101}};
    EXPECT_EQ(feature->icon(row), QByteArray());
    host.launcher->setIcon(player, "player.png");
    host.launcher->applicationsChanged();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(feature->icon(row), "player.png");
    // Every icon found: nothing to ask again.
    host.launcher->applicationsChanged();
    EXPECT_EQ(told, 1);
    feature->stop();
    EXPECT_EQ(host.launcher->applicationObserverCount(), 0);
}

TEST_F(MixerTest, HundredsOfProcessesStartingTogetherAreReadOnce) {
    start();
    feature->beginObserving();
    host.settle();
    const int scans = host.applications->runningReadCount();
    const int infoReads = host.audio->processInfoReads();
    // Each start is its own notification, all of them waiting on the main thread at once.
    for (qint32 pid = 1000; pid < 1300; ++pid) {
        host.audio->play(pid, QString(), QStringLiteral("app%1").arg(pid));
    }
    host.settle();
    EXPECT_EQ(feature->rows().size(), 300u);
    EXPECT_EQ(feature->listRows().size(), 300u);
    // One reading answered them all: the running applications asked once, each process's
    // parent once.
    EXPECT_EQ(host.applications->runningReadCount(), scans + 1);
    EXPECT_EQ(host.audio->processInfoReads(), infoReads + 300);

    // Later readings ask the process table only about new processes.
    host.audio->play(2000, QString(), QStringLiteral("late"));
    host.advance(AudioProcessMonitor::interval);
    EXPECT_EQ(feature->rows().size(), 301u);
    EXPECT_EQ(host.audio->processInfoReads(), infoReads + 301);
}

TEST_F(MixerTest, WhatIsKnownOfAProcessGoesWithItsStreams) {
    MemoryAudioSystem& audio = *host.audio;
    AudioProcessMonitor::KnownProcesses known;
    const auto read = [&] {
        return AudioProcessMonitor::playingProcesses(audio, {}, MemoryMixerHost::ownPID, known);
    };
    audio.setProcessInfo(300, AudioSystem::ProcessInfo{1, QStringLiteral("shell")});
    for (const qint32 pid : {301, 302, 303}) {
        audio.setProcessInfo(pid, AudioSystem::ProcessInfo{300, QStringLiteral("helper")});
        audio.play(pid, QString(), QString());
    }
    const int reads = audio.processInfoReads();
    EXPECT_EQ(read().size(), 3u);
    // The three and the shell above them, each once.
    EXPECT_EQ(known.size(), 4u);
    EXPECT_EQ(audio.processInfoReads(), reads + 4);
    EXPECT_EQ(read().size(), 3u);
    EXPECT_EQ(audio.processInfoReads(), reads + 4);

    // A paused process keeps its streams, and what is known of it.
    audio.pause(302);
    const std::vector<PlayingProcess> paused = read();
    ASSERT_EQ(paused.size(), 3u);
    EXPECT_EQ(std::count_if(paused.begin(), paused.end(),
                            [](const PlayingProcess& p) { return p.isPaused; }),
              1);
    EXPECT_EQ(known.size(), 4u);

    audio.endStreams(301);
    audio.endStreams(302);
    const std::vector<PlayingProcess> left = read();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, QStringLiteral("helper"));
    EXPECT_EQ(known.size(), 2u);
    audio.endStreams(303);
    EXPECT_TRUE(read().empty());
    EXPECT_EQ(known.size(), 0u);
    // A process that plays again is asked about again.
    audio.play(301, QString(), QString());
    EXPECT_EQ(read().size(), 1u);
    EXPECT_EQ(audio.processInfoReads(), reads + 6);
}

TEST_F(MixerTest, IconsAreKeptWhileTheirRowsAreListed) {
    start();
    host.launcher->setIcon(player, "player.png");
    host.launcher->setIcon(browser, "browser.png");
    play(101, player, QStringLiteral("Player"));
    play(102, browser, QStringLiteral("Browser"));
    // Helpers of no application the session names, each a row of its own.
    for (qint32 pid = 200; pid < 220; ++pid) {
        host.audio->play(pid, QString(), QStringLiteral("helper%1").arg(pid));
    }
    feature->beginObserving();
    host.settle();
    ASSERT_EQ(feature->listRows().size(), 22u);
    const int scans = host.applications->runningReadCount();
    for (const AppAudioRow& row : feature->listRows()) {
        feature->icon(row);
    }
    EXPECT_EQ(feature->icon(feature->listRows().front()), "browser.png");
    EXPECT_EQ(feature->iconCount(), 22);
    // The rows' processes were looked for among the applications the reading found.
    EXPECT_EQ(host.applications->runningReadCount(), scans);

    // Gone a minute after they stopped, and their icons with them.
    for (qint32 pid = 200; pid < 220; ++pid) {
        host.audio->endStreams(pid);
    }
    host.audio->endStreams(102);
    host.advance(AppVolumeRoster::grace + AudioProcessMonitor::interval);
    EXPECT_EQ(feature->listRows().size(), 2u) << "both still have a window";
    host.applications->quit(102);
    host.advance(AudioProcessMonitor::interval);
    ASSERT_EQ(feature->listRows().size(), 1u);
    EXPECT_EQ(feature->iconCount(), 1);
    EXPECT_EQ(feature->icon(feature->listRows().front()), "player.png");
}

} // namespace
} // namespace vellomira::test
