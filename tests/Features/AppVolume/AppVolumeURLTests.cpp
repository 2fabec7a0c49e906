#include "Features/AppVolume/AppVolumeURL.h"
#include "Support/CaseName.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using Command = AppVolumeURLCommand;

struct Accepted {
    const char* name;
    const char* url;
    Command expected;
};

class AcceptedURLTest : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedURLTest, Parses) {
    const auto parsed = AppVolumeURL::parse(QString::fromUtf8(GetParam().url));
    ASSERT_TRUE(parsed) << GetParam().url;
    EXPECT_EQ(*parsed, GetParam().expected);
}

Command volume(const char* app, int percent) {
    return {Command::Volume{QString::fromUtf8(app), percent}};
}

QStringList texts(std::initializer_list<const char*> values) {
    QStringList result;
    for (const char* value : values) {
        result.append(QString::fromUtf8(value));
    }
    return result;
}

INSTANTIATE_TEST_SUITE_P(
    AppVolumeURL, AcceptedURLTest,
    ::testing::Values(
        Accepted{"volume", "vellomira://mixer/volume?app=x.y-z_1&percent=40",
                 volume("x.y-z_1", 40)},
        Accepted{"volumeItemsSwapped", "vellomira://mixer/volume?percent=40&app=x.y-z_1",
                 volume("x.y-z_1", 40)},
        Accepted{"leadingZeros", "vellomira://mixer/volume?app=a&percent=007", volume("a", 7)},
        Accepted{"twentyDigitsOfSmallValue",
                 "vellomira://mixer/volume?app=a&percent=00000000000000000040", volume("a", 40)},
        Accepted{"percentZero", "vellomira://mixer/volume?app=a&percent=0", volume("a", 0)},
        Accepted{"percentHundred", "vellomira://mixer/volume?app=a&percent=100", volume("a", 100)},
        Accepted{"schemeInCapitals", "VELLOMIRA://mixer/volume?app=a&percent=1", volume("a", 1)},
        Accepted{"encodedHostAndPathAndName", "vellomira://%6Dixer/vol%75me?%61pp=a&percent=1",
                 volume("a", 1)},
        Accepted{"muteToggle",
                 "vellomira://mixer/mute?app=x.y&state=toggle",
                 {Command::Mute{QStringLiteral("x.y"), Command::MuteState::toggle}}},
        Accepted{"muteOn",
                 "vellomira://mixer/mute?app=x.y&state=on",
                 {Command::Mute{QStringLiteral("x.y"), Command::MuteState::on}}},
        Accepted{"muteOff",
                 "vellomira://mixer/mute?app=x.y&state=off",
                 {Command::Mute{QStringLiteral("x.y"), Command::MuteState::off}}},
        Accepted{"boostFour",
                 "vellomira://mixer/boost?app=x.y&factor=4",
                 {Command::Boost{QStringLiteral("x.y"), 4}}},
        Accepted{"boostOne",
                 "vellomira://mixer/boost?factor=1&app=x.y",
                 {Command::Boost{QStringLiteral("x.y"), 1}}},
        Accepted{"outputsInQueryOrderWithRepeats",
                 "vellomira://mixer/output?app=x.y&device=A&device=B&device=A",
                 {Command::Output{QStringLiteral("x.y"), texts({"A", "B", "A"})}}},
        Accepted{"outputToDefault",
                 "vellomira://mixer/output?app=x.y",
                 {Command::Output{QStringLiteral("x.y"), {}}}},
        Accepted{"deviceDecoded",
                 "vellomira://mixer/default-output?device=A%20B",
                 {Command::DefaultOutput{QStringLiteral("A B")}}},
        Accepted{"deviceKeepsPlusAndEquals",
                 "vellomira://mixer/default-output?device=a+b=c%26d",
                 {Command::DefaultOutput{QStringLiteral("a+b=c&d")}}},
        Accepted{"panel", "vellomira://mixer/panel", {Command::Panel{}}}),
    test::CaseName());

class RejectedURLTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RejectedURLTest, GivesNone) {
    EXPECT_FALSE(AppVolumeURL::parse(QString::fromUtf8(GetParam()))) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(
    Components, RejectedURLTest,
    ::testing::Values(
        "", "mixer/panel", "vellomira:/mixer/panel", "vellomira:mixer/panel", "other://mixer/panel",
        "vellomira2://mixer/panel", "://mixer/panel", "vellomira://Mixer/panel",
        "vellomira://MIXER/panel", "vellomira://mixer:80/panel", "vellomira://mixer:/panel",
        "vellomira://user@mixer/panel", "vellomira://user:secret@mixer/panel",
        "vellomira://@mixer/panel", "vellomira://mixer/panel#", "vellomira://mixer/panel#top",
        "vellomira://[::1]/panel", "vellomira://mixer", "vellomira://mixer/",
        "vellomira://mixer/volume/?app=a&percent=1", "vellomira://mixer/Volume?app=a&percent=1",
        "vellomira://mixer/volume/x?app=a&percent=1", "vellomira://mixer/volume%2F?app=a&percent=1",
        "vellomira://mixer/unknown", "vellomira://mixer//panel", "vellomira://mixer/panel ",
        "vellomira://mixer/pañel", "vellomira://mixer/default-output?device=a%zz",
        "vellomira://mixer/default-output?device=a%2",
        "vellomira://mixer/default-output?device=%FF",
        "vellomira://mixer/default-output?device=a[1]",
        "vellomira://mixer/default-output?device=a b"));

INSTANTIATE_TEST_SUITE_P(
    Queries, RejectedURLTest,
    ::testing::Values(
        "vellomira://mixer/panel?x=1", "vellomira://mixer/panel?", "vellomira://mixer/panel?x",
        "vellomira://mixer/volume?app=a&app=b&percent=1", "vellomira://mixer/volume?app=a",
        "vellomira://mixer/volume?app=a&percent=1&x=1", "vellomira://mixer/volume?App=a&percent=1",
        "vellomira://mixer/volume?app&percent=40", "vellomira://mixer/volume?app=&percent=40",
        "vellomira://mixer/volume?app=a&percent=40&", "vellomira://mixer/volume?app=a&&percent=40",
        "vellomira://mixer/volume?", "vellomira://mixer/output?app=a&device",
        "vellomira://mixer/output?device=A", "vellomira://mixer/default-output",
        "vellomira://mixer/default-output?device=a&device=b"));

INSTANTIATE_TEST_SUITE_P(
    Values, RejectedURLTest,
    ::testing::Values(
        "vellomira://mixer/volume?app=a&percent=101", "vellomira://mixer/volume?app=a&percent=-1",
        "vellomira://mixer/volume?app=a&percent=+40", "vellomira://mixer/volume?app=a&percent=40.0",
        "vellomira://mixer/volume?app=a&percent=4e1",
        "vellomira://mixer/volume?app=a&percent=", "vellomira://mixer/volume?app=a&percent=%2040",
        "vellomira://mixer/volume?app=a&percent=12345678901234567890",
        "vellomira://mixer/volume?app=a&percent=%EF%BC%94%EF%BC%90",
        "vellomira://mixer/boost?app=a&factor=0", "vellomira://mixer/boost?app=a&factor=5",
        "vellomira://mixer/mute?app=a&state=ON", "vellomira://mixer/mute?app=a&state=1",
        "vellomira://mixer/volume?app=a%20b&percent=1",
        "vellomira://mixer/volume?app=a+b&percent=1",
        "vellomira://mixer/volume?app=a%2Fb&percent=1",
        "vellomira://mixer/volume?app=caf%C3%A9&percent=1",
        "vellomira://mixer/output?app=a&device=A&device=",
        "vellomira://mixer/default-output?device="));

TEST(AppVolumeURLTest, LengthLimits) {
    const QString app255(255, QLatin1Char('a'));
    EXPECT_TRUE(
        AppVolumeURL::parse(QStringLiteral("vellomira://mixer/volume?percent=1&app=") + app255));
    EXPECT_FALSE(AppVolumeURL::parse(QStringLiteral("vellomira://mixer/volume?percent=1&app=") +
                                     app255 + QLatin1Char('a')));
    // Device UIDs count user-perceived characters: "é" written as e and a combining accent is
    // one character of two UTF-16 units.
    const QString accented = QStringLiteral("e%CC%81").repeated(10);
    const auto device =
        AppVolumeURL::parse(QStringLiteral("vellomira://mixer/default-output?device=") + accented +
                            QString(245, QLatin1Char('x')));
    ASSERT_TRUE(device);
    EXPECT_EQ(std::get<Command::DefaultOutput>(device->command).device,
              QStringLiteral("e\u0301").repeated(10) + QString(245, QLatin1Char('x')));
    EXPECT_FALSE(AppVolumeURL::parse(QStringLiteral("vellomira://mixer/default-output?device=") +
                                     accented + QString(246, QLatin1Char('x'))));
    const QString device256(256, QLatin1Char('d'));
    EXPECT_FALSE(AppVolumeURL::parse(
        QStringLiteral("vellomira://mixer/output?app=a&device=A&device=") + device256));
    EXPECT_FALSE(AppVolumeURL::parse(QStringLiteral("vellomira://mixer/default-output?device=") +
                                     device256));
}

} // namespace
} // namespace vellomira
