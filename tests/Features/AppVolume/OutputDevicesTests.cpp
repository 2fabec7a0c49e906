#include "Features/AppVolume/AppVolumeCleanup.h"
#include "Features/AppVolume/DeviceInfo.h"
#include "Features/AppVolume/OutputDevice.h"
#include "Features/AppVolume/OutputPriority.h"
#include "Support/CaseName.h"
#include "Support/Fixtures.h"

#include "Features/AppVolume/Printers.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

OutputDevice device(const char* uid, bool isDefault = false, const char* name = nullptr) {
    return {text(uid), name ? text(name) : text(uid).toUpper(), isDefault, std::nullopt,
            std::nullopt};
}

std::vector<QString> uids(const std::vector<OutputDevice>& devices) {
    std::vector<QString> result;
    for (const auto& d : devices) {
        result.push_back(d.uid);
    }
    return result;
}

OutputPriority priority(std::initializer_list<const char*> listed) {
    std::vector<OutputPriority::Entry> entries;
    for (const char* uid : listed) {
        entries.push_back({text(uid), text(uid).toUpper()});
    }
    return OutputPriority(entries);
}

TEST(OutputDeviceTest, VisibleAndOrdered) {
    const std::vector<OutputDevice> devices = {device("a"), device("b"), device("c")};
    EXPECT_EQ(OutputDevice::visible(devices, {}), devices);
    EXPECT_EQ(uids(OutputDevice::visible(devices, {text("b"), text("x")})),
              (std::vector<QString>{text("a"), text("c")}));

    const auto ordered =
        OutputDevice::ordered({device("u1", false, "speakers"), device("u3", false, "Auriculares"),
                               device("u0", true, "Zeta"), device("u2", false, "SPEAKERS")});
    EXPECT_EQ(uids(ordered),
              (std::vector<QString>{text("u0"), text("u3"), text("u1"), text("u2")}));
}

TEST(OutputPriorityTest, SavedFormMatchesFixture) {
    const OutputPriority stored(std::vector<OutputPriority::Entry>{
        {text("BuiltInSpeakerDevice"), text("Altavoces del Mac")},
        {text("AppleUSBAudioEngine:Ñandú/1"), text("DAC \"USB\"")}});
    const QByteArray fixture = test::readFixture(QStringLiteral("AppVolume/output-priority.json"));
    ASSERT_TRUE(stored.encoded());
    EXPECT_EQ(stored.encoded()->toUtf8(), fixture);
    EXPECT_EQ(OutputPriority(QString::fromUtf8(fixture)), stored);
    EXPECT_FALSE(OutputPriority().encoded());
}

TEST(OutputPriorityTest, ReadingIsAllOrNothing) {
    const struct {
        const char* text;
        std::size_t entries;
        bool readable;
    } cases[] = {
        {"[]", 0, true},
        {"{}", 0, false},
        {R"([{"uid":"a","name":"A"},{"uid":"b"}])", 0, false},
        {R"([{"uid":"a","name":1}])", 0, false},
        {R"([{"uid":null,"name":"A"}])", 0, false},
        {R"(["a"])", 0, false},
        {R"([{"name":"A","uid":"a","extra":[1]}])", 1, true},
        {"[{\"uid\":\"a\",\"name\":\"A\"}", 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputPriority(text(c.text)).entries().size(), c.entries) << c.text;
        EXPECT_EQ(OutputPriority::isReadable(text(c.text)), c.readable) << c.text;
    }
    EXPECT_TRUE(OutputPriority(std::nullopt).isEmpty());
}

TEST(OutputPriorityTest, RowsListEntriesThenUnlistedConnectedDevices) {
    const OutputPriority listed(
        std::vector<OutputPriority::Entry>{{text("a"), text("Stored A")}, {text("b"), text("B")}});
    const auto rows = listed.rows(
        {device("d", false, "Delta"), device("c", true, "Zulu"), device("a", false, "Current A")});
    EXPECT_EQ(rows, (std::vector<OutputPriority::Row>{{text("a"), text("Stored A"), true},
                                                      {text("b"), text("B"), false},
                                                      {text("c"), text("Zulu"), true},
                                                      {text("d"), text("Delta"), true}}));
}

TEST(OutputPriorityTest, MoveSwapsAndStoresEveryRow) {
    const std::vector<OutputDevice> connected = {device("a"), device("c")};
    OutputPriority moved = priority({"a", "b"});
    for (const auto& [uid, offset] : {std::pair{"a", -1}, {"c", 1}, {"x", 1}}) {
        OutputPriority unchanged = moved;
        unchanged.move(text(uid), offset, connected);
        EXPECT_EQ(unchanged, moved) << uid;
    }
    moved.move(text("b"), 1, connected);
    EXPECT_EQ(moved.entries(),
              (std::vector<OutputPriority::Entry>{
                  {text("a"), text("A")}, {text("c"), text("C")}, {text("b"), text("B")}}));
    moved.move(text("b"), -2, connected);
    EXPECT_EQ(moved.entries().front().uid, text("b"));
}

struct TargetCase {
    const char* name;
    OutputPriority priority;
    std::vector<OutputDevice> before;
    std::vector<OutputDevice> after;
    std::optional<QString> expected;
};

class OutputPriorityTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(OutputPriorityTargetTest, ChoosesTheDefaultOutput) {
    const auto& c = GetParam();
    EXPECT_EQ(c.priority.target(c.before, c.after), c.expected);
}

INSTANTIATE_TEST_SUITE_P(OutputPriority, OutputPriorityTargetTest,
                         ::testing::Values(TargetCase{"emptyPriority",
                                                      OutputPriority(),
                                                      {device("a", true)},
                                                      {device("b", true)},
                                                      std::nullopt},
                                           TargetCase{"oldGoneNothingListedLeft",
                                                      priority({"a", "b"}),
                                                      {device("a", true), device("c")},
                                                      {device("c", true)},
                                                      std::nullopt},
                                           TargetCase{"oldGoneBestIsAlreadyDefault",
                                                      priority({"a", "b"}),
                                                      {device("a", true), device("b")},
                                                      {device("b", true)},
                                                      std::nullopt},
                                           TargetCase{"oldGoneBestListedWins",
                                                      priority({"a", "b", "c"}),
                                                      {device("a", true), device("b"), device("c")},
                                                      {device("c", true), device("b")},
                                                      text("b")},
                                           TargetCase{"newlyAttachedAhead",
                                                      priority({"a", "b"}),
                                                      {device("b", true)},
                                                      {device("b", true), device("a")},
                                                      text("a")},
                                           TargetCase{"switchBackFromAttachedBehind",
                                                      priority({"a", "b"}),
                                                      {device("a", true)},
                                                      {device("a"), device("b", true)},
                                                      text("a")},
                                           TargetCase{"switchBackFromUnlisted",
                                                      priority({"a"}),
                                                      {device("a", true)},
                                                      {device("a"), device("x", true)},
                                                      text("a")},
                                           TargetCase{"userPickedByHand",
                                                      priority({"a", "b"}),
                                                      {device("a"), device("b", true)},
                                                      {device("a", true), device("b")},
                                                      std::nullopt},
                                           TargetCase{"firstReadingTakesBestListed",
                                                      priority({"b", "a"}),
                                                      {},
                                                      {device("a", true), device("b")},
                                                      text("b")},
                                           TargetCase{"firstReadingKeepsBestDefault",
                                                      priority({"a", "b"}),
                                                      {},
                                                      {device("a", true), device("b")},
                                                      std::nullopt},
                                           TargetCase{"attachedListedBeatsUnlistedDefault",
                                                      priority({"b"}),
                                                      {device("x", true)},
                                                      {device("x", true), device("b")},
                                                      text("b")},
                                           TargetCase{"noDefaultAfterAttached",
                                                      priority({"a"}),
                                                      {device("x", true)},
                                                      {device("x"), device("a")},
                                                      text("a")}),
                         test::CaseName());

TEST(DeviceInfoTest, TransportNames) {
    const auto code = [](const char* four) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(four[0])) << 24 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(four[1])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(four[2])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(four[3]));
    };
    const std::pair<const char*, const char*> cases[] = {
        {"bltn", "Integrado"}, {"usb ", "USB"},         {"blue", "Bluetooth"},
        {"blea", "Bluetooth"}, {"hdmi", "HDMI"},        {"dprt", "DisplayPort"},
        {"airp", "AirPlay"},   {"thun", "Thunderbolt"}, {"virt", "Virtual"},
        {"grup", "Agregado"},  {"pci ", "Otro"},        {"1394", "Otro"},
        {"usb\0", "Otro"},     {"BLTN", "Otro"},
    };
    for (const auto& [four, label] : cases) {
        EXPECT_EQ(DeviceInfo::transportName(code(four)), text(label)) << four;
    }
    EXPECT_EQ(DeviceInfo::transportName(0), text("Otro"));
}

TEST(DeviceInfoTest, RateText) {
    const std::pair<double, const char*> cases[] = {
        {48000, "48 kHz"}, {44100, "44,1 kHz"}, {22050, "22,1 kHz"},   {11025, "11 kHz"},
        {0, "0 kHz"},      {96000, "96 kHz"},   {176400, "176,4 kHz"}, {8000, "8 kHz"},
    };
    for (const auto& [rate, expected] : cases) {
        EXPECT_EQ(DeviceInfo::rateText(rate), text(expected)) << rate;
    }
}

TEST(AppVolumeCleanupTest, LeftoversMatchTheNameExactly) {
    EXPECT_EQ(AppVolumeCleanup::aggregateName(), text("Vellomira Volume Tap"));
    EXPECT_EQ(AppVolumeCleanup::leftovers({{7, text("Vellomira Volume Tap")},
                                           {8, text("vellomira volume tap")},
                                           {9, text("Altavoces")},
                                           {3, text("Vellomira Volume Tap")}}),
              (std::vector<std::uint32_t>{7, 3}));
}

} // namespace
} // namespace vellomira
