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

} // namespace
} // namespace vellomira::test
