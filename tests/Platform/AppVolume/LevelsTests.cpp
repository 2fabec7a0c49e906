#include "Platform/AppVolume/MixerTestFixture.h"
#include "Support/Fixtures.h"

namespace vellomira::test {
namespace {

using State = AppVolumePermission::State;

// The mixer running with the panel open over one playing application; whether the user has
// accepted the explanation is up to each test.
class LevelsTest : public MixerTest {
protected:
    void open(bool hasSeenExplanation) {
        if (hasSeenExplanation) {
            explained();
        }
        start();
        play(101, player, QStringLiteral("Player"));
        play(102, browser, QStringLiteral("Browser"));
        feature->beginObserving();
        host.settle();
    }
};

TEST_F(LevelsTest, TheExplanationHoldsTheFirstLevelBackUntilTheUserAnswers) {
    open(false);
    feature->setPercent(50, player);
    host.settle();
    EXPECT_EQ(feature->permission().state(), State::explaining(player));
    EXPECT_EQ(feature->level(player).percent(), 50);
    EXPECT_FALSE(stored(QStringLiteral("levels")));
    EXPECT_FALSE(tap(101));

    // Every other edit waits as well, and writes nothing.
    feature->setPercent(30, browser);
    feature->toggleMute(player);
    EXPECT_TRUE(feature->level(browser).isNeutral());
    EXPECT_FALSE(feature->level(player).isMuted());
    EXPECT_FALSE(stored(QStringLiteral("levels")));

    feature->acceptExplanation();
    host.settle();
    EXPECT_EQ(stored(QStringLiteral("permissionExplained")), QStringLiteral("true"));
    EXPECT_EQ(stored(QStringLiteral("levels")),
              QStringLiteral(R"({"org.example.Player":{"muted":false,"percent":50}})"));
    EXPECT_TRUE(tap(101));

    // Answered: nothing is explained again.
    feature->acceptExplanation();
    feature->setPercent(30, browser);
    EXPECT_EQ(feature->permission().state(), State::ready());
}

TEST_F(LevelsTest, DecliningPutsTheApplicationBackAndAsksAgainNextTime) {
    open(false);
    feature->setBoost(3, player);
    feature->declineExplanation();
    EXPECT_TRUE(feature->level(player).isNeutral());
    EXPECT_EQ(feature->permission().state(), State::ready());
    EXPECT_FALSE(feature->permission().hasSeenExplanation());
    EXPECT_FALSE(stored(QStringLiteral("permissionExplained")));
    feature->declineExplanation();

    feature->setPercent(70, browser);
    EXPECT_EQ(feature->permission().state(), State::explaining(browser));
    // Closing the panel declines too.
    feature->endObserving();
    EXPECT_TRUE(feature->level(browser).isNeutral());
    EXPECT_EQ(feature->permission().state(), State::ready());
}

TEST_F(LevelsTest, ANewLevelClearsADenialButANeutralOneDoesNot) {
    open(true);
    host.audio->failNextTaps(1, AudioSystemError::Kind::permissionDenied);
    feature->setPercent(50, player);
    host.settle();
    ASSERT_EQ(feature->permission().state(), State::denied());

    feature->setPercent(100, browser);
    EXPECT_EQ(feature->permission().state(), State::denied());
    feature->setPercent(90, browser);
    EXPECT_EQ(feature->permission().state(), State::ready());
    host.settle();
    EXPECT_TRUE(tap(101));
    EXPECT_TRUE(tap(102));
}

TEST_F(LevelsTest, LevelsAreSavedAsTheyChangeAndForgottenAtNeutral) {
    open(true);
    feature->setPercent(20, player);
    feature->adjust(-30, player);
    EXPECT_EQ(feature->level(player).percent(), 0);
    feature->toggleMute(player);
    // Adjusting reads the percent as it is and unmutes.
    feature->adjust(15, player);
    EXPECT_EQ(feature->level(player).percent(), 15);
    EXPECT_FALSE(feature->level(player).isMuted());
    feature->adjust(std::numeric_limits<int>::max(), player);
    EXPECT_EQ(feature->level(player).percent(), 100);
    feature->setBoost(9, player);
    feature->setBand(3, -20, player);
    feature->setBand(10, 5, player);
    feature->toggleOutput(speakers, player);
    EXPECT_EQ(
        stored(QStringLiteral("levels")),
        QStringLiteral(
            R"({"org.example.Player":{"bands":[0,0,0,-12,0,0,0,0,0,0],"boost":4,"muted":false,"outputs":["speakers"],"percent":100}})"));

    feature->setBands({}, player);
    feature->setBoost(1, player);
    feature->setOutputs({}, player);
    EXPECT_TRUE(feature->levels().byID().empty());
    EXPECT_FALSE(defaults.contains(key(QStringLiteral("levels"))));
}

// An application the user put on a device in a volume control before the mixer held it stays
// there whatever the default output: its output menu shows that device, and choosing the default
// (or unticking the device) has it follow the default output from then on, at a level or not.
TEST_F(LevelsTest, AnApplicationPutOnADeviceByHandShowsItUntilSentToTheDefault) {
    host.audio->addDevice(AudioSystem::Direction::output,
                          MemoryMixerHost::device(headphones, QStringLiteral("Auriculares")));
    open(true);
    host.audio->moveByHand(101, headphones);
    host.audio->moveByHand(102, headphones);
    host.settle();
    feature->setPercent(50, player);
    host.settle();
    const auto deviceOf = [&](qint32 pid) {
        for (const AudioSystem::Process& process : host.audio->processes()) {
            if (process.pid == pid) {
                return process.device;
            }
        }
        return QString();
    };
    EXPECT_EQ(feature->playedOutputs(player), QStringList{headphones});
    EXPECT_EQ(feature->playedOutputs(browser), QStringList{headphones});

    feature->setOutputs({}, player);
    feature->toggleOutput(headphones, browser);
    host.settle();
    EXPECT_EQ(deviceOf(101), speakers);
    EXPECT_EQ(deviceOf(102), speakers);
    EXPECT_EQ(feature->playedOutputs(player), QStringList());
    EXPECT_EQ(feature->playedOutputs(browser), QStringList());
    EXPECT_EQ(feature->level(player).percent(), 50);
    // Sent to the default, the browser keeps no level of its own.
    EXPECT_FALSE(feature->levels().byID().contains(browser));

    host.audio->changeDefault(AudioSystem::Direction::output, headphones);
    host.settle();
    EXPECT_EQ(deviceOf(101), headphones);
    EXPECT_EQ(deviceOf(102), headphones);
    EXPECT_EQ(feature->playedOutputs(player), QStringList());

    // A device ticked while it plays on another one is added to the one it plays on.
    host.audio->changeDefault(AudioSystem::Direction::output, speakers);
    host.audio->moveByHand(102, headphones);
    host.settle();
    feature->toggleOutput(speakers, browser);
    EXPECT_EQ(feature->level(browser).outputs(), (QStringList{headphones, speakers}));
}

TEST_F(LevelsTest, AnApplicationWithoutBundleIdentifierIsAdjustedButNeverSaved) {
    open(true);
    host.audio->play(103, {}, QStringLiteral("mpv"));
    host.settle();
    feature->setPercent(40, QStringLiteral("mpv"));
    host.settle();
    EXPECT_TRUE(tap(103));
    EXPECT_FALSE(stored(QStringLiteral("levels")));
}

TEST_F(LevelsTest, AProcessNamedLikeAnIdentifierLeavesItsRowSavable) {
    open(true);
    // A helper that tells no identifier, named like the application it belongs to.
    host.audio->play(104, {}, player);
    host.settle();
    ASSERT_EQ(feature->rows().size(), 2u);
    ASSERT_EQ(feature->rows().back().pids, (std::vector<qint32>{101, 104}));
    feature->setPercent(40, player);
    host.settle();
    EXPECT_EQ(stored(QStringLiteral("levels")),
              QStringLiteral(R"({"org.example.Player":{"muted":false,"percent":40}})"));
    EXPECT_EQ(tap(104), tap(101));
}

TEST_F(LevelsTest, AnUnreadableDocumentIsKeptBeforeItIsFirstWrittenOver) {
    const struct {
        const char* key;
        const char* text;
        std::function<void(AppVolumeFeature&)> write;
    } cases[] = {
        {"levels", R"({"org.example.Player":{"percent":"40"}})",
         [](AppVolumeFeature& mixer) { mixer.setPercent(30, player); }},
        {"eqPresets", R"([{"name":"Mía"}])",
         [](AppVolumeFeature& mixer) { mixer.saveUserPreset(QStringLiteral("Otra"), {1}); }},
        {"priority", R"([{"uid":"speakers"}])",
         [](AppVolumeFeature& mixer) { mixer.movePriority(speakers, 1); }},
    };
    explained();
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.key);
        defaults.setString(key(name), QString::fromUtf8(c.text));
        feature = makeFeature();
        start();
        play(101, player, QStringLiteral("Player"));
        feature->beginObserving();
        host.settle();
        EXPECT_FALSE(stored(name + QStringLiteral(".unreadable"))) << c.key;

        c.write(*feature);
        EXPECT_EQ(stored(name + QStringLiteral(".unreadable")), QString::fromUtf8(c.text)) << c.key;
        EXPECT_NE(stored(name), QString::fromUtf8(c.text)) << c.key;
        // Kept once: later writes leave the copy alone.
        defaults.remove(key(name + QStringLiteral(".unreadable")));
        c.write(*feature);
        EXPECT_FALSE(stored(name + QStringLiteral(".unreadable"))) << c.key;
        feature.reset();
    }

    // A readable document is never copied.
    defaults.setString(key(QStringLiteral("levels")),
                       QStringLiteral(R"({"org.a":{"percent":100,"muted":false}})"));
    feature = makeFeature();
    start();
    feature->setPercent(30, player);
    EXPECT_FALSE(stored(QStringLiteral("levels.unreadable")));
}

TEST_F(LevelsTest, PresetsAreWrittenAfterEveryEdit) {
    open(true);
    EXPECT_FALSE(feature->saveUserPreset(QStringLiteral("  "), {1}));
    EXPECT_FALSE(stored(QStringLiteral("eqPresets")));
    EXPECT_TRUE(feature->saveUserPreset(QStringLiteral("Mi voz"), {-3, 0, 2}));
    EXPECT_TRUE(feature->saveUserPreset(QStringLiteral("Sala \"grande\""),
                                        {12, 11, 10, 9, 8, 7, 6, 5, 4, 3}));
    EXPECT_EQ(stored(QStringLiteral("eqPresets")),
              QString::fromUtf8(readFixture(QStringLiteral("AppVolume/eq-presets.json"))));

    EXPECT_FALSE(
        feature->renameUserPreset(QStringLiteral("Mi voz"), QStringLiteral("SALA \"GRANDE\"")));
    EXPECT_TRUE(feature->renameUserPreset(QStringLiteral("Mi voz"), QStringLiteral("Voz")));
    feature->deleteUserPreset(QStringLiteral("Voz"));
    feature->deleteUserPreset(QStringLiteral("Sala \"grande\""));
    EXPECT_TRUE(feature->userPresets().items().empty());
    EXPECT_FALSE(defaults.contains(key(QStringLiteral("eqPresets"))));
}

TEST_F(LevelsTest, AnIgnoredApplicationLeavesTheMixerUntilItIsTakenBack) {
    open(true);
    feature->setPercent(50, player);
    host.settle();
    ASSERT_TRUE(tap(101));

    feature->ignore(AppAudioRow{player, QStringLiteral("Reproductor \"pro\""), player, {101}});
    feature->ignore(AppAudioRow{browser, QStringLiteral("Navegador"), browser, {102}});
    feature->ignore(AppAudioRow{QStringLiteral("mpv"), QStringLiteral("mpv"), std::nullopt, {103}});
    host.settle();
    EXPECT_EQ(stored(QStringLiteral("ignored")),
              QString::fromUtf8(readFixture(QStringLiteral("AppVolume/ignored.json"))));
    EXPECT_TRUE(feature->level(player).isNeutral());
    EXPECT_FALSE(stored(QStringLiteral("levels")));
    EXPECT_TRUE(feature->listRows().empty());
    host.advance(1);
    EXPECT_FALSE(tap(101));

    const auto before = defaults.values();
    feature->unignore(QStringLiteral("org.example.Unknown"));
    EXPECT_EQ(defaults.values(), before);
    feature->unignore(player);
    feature->unignore(browser);
    EXPECT_FALSE(defaults.contains(key(QStringLiteral("ignored"))));
    EXPECT_EQ(feature->listRows().size(), 2u);
    EXPECT_TRUE(feature->level(player).isNeutral());
}

} // namespace
} // namespace vellomira::test
