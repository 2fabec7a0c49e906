#include "Features/AppVolume/AppAudioRow.h"
#include "Features/AppVolume/AppVolumeGrouping.h"
#include "Features/AppVolume/AppVolumeList.h"
#include "Features/AppVolume/AppVolumeRoster.h"

#include "Features/AppVolume/Printers.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

PlayingProcess process(std::int32_t pid, const char* bundleID, const char* name) {
    return {pid, text(bundleID), text(name)};
}

AppAudioRow row(const char* id, const char* name, std::vector<std::int32_t> pids = {1},
                bool hasBundle = true) {
    return {text(id), text(name), hasBundle ? std::optional(text(id)) : std::nullopt,
            std::move(pids)};
}

std::vector<QString> ids(const std::vector<AppAudioRow>& rows) {
    std::vector<QString> result;
    for (const auto& r : rows) {
        result.push_back(r.id);
    }
    return result;
}

TEST(AppAudioRowTest, MergesByBundleIdentifierOrName) {
    EXPECT_TRUE(AppAudioRow::rows({}).empty());
    const auto rows = AppAudioRow::rows({
        process(30, "com.b", "Primero"),
        process(10, "com.b", "Segundo"),
        process(7, "", "mpv"),
        process(8, "", "mpv"),
        process(9, "", "com.b"),
    });
    ASSERT_EQ(rows.size(), 2u);
    // The name of the key's last process wins, but a process known only by a name keeps the
    // row's bundle identifier, so the row can still be saved.
    EXPECT_EQ(rows[0], (AppAudioRow{text("com.b"), text("com.b"), text("com.b"), {9, 10, 30}}));
    EXPECT_EQ(rows[1], (AppAudioRow{text("mpv"), text("mpv"), std::nullopt, {7, 8}}));

    // The other way round, the bundle identifier arrives with the later process.
    EXPECT_EQ(AppAudioRow::rows({process(9, "", "com.b"), process(10, "com.b", "B")}),
              (std::vector<AppAudioRow>{{text("com.b"), text("B"), text("com.b"), {9, 10}}}));
}

TEST(AppAudioRowTest, SortsByNameIgnoringCaseThenById) {
    const auto rows = AppAudioRow::rows({
        process(1, "z.id", "beta"),
        process(2, "b.id", "Alpha"),
        process(3, "a.id", "BETA"),
        process(4, "c.id", "alpha"),
    });
    EXPECT_EQ(ids(rows),
              (std::vector<QString>{text("b.id"), text("c.id"), text("a.id"), text("z.id")}));
}

TEST(AppAudioRowTest, CallApplications) {
    EXPECT_TRUE(row("com.apple.FaceTime", "FaceTime").isCallApp());
    EXPECT_TRUE(row("us.zoom.xos", "Zoom").isCallApp());
    EXPECT_FALSE(row("com.apple.facetime", "FaceTime").isCallApp());
    EXPECT_FALSE(row("us.zoom.xos", "us.zoom.xos", {1}, false).isCallApp());

    // What the Linux host reports for the same programs: a stream's application.id (Flatpak),
    // its binary when that names a desktop entry, a window's desktop entry or its WM_CLASS.
    // Each packaging spells them its own way, so their case does not count.
    for (const char* id : {"us.zoom.Zoom", "Zoom", "zoom", "ZOOM", "com.discordapp.Discord",
                           "discord", "Discord", "com.slack.Slack", "slack", "Slack",
                           "com.github.eneshecan.WhatsAppForLinux", "whatsapp-for-linux"}) {
        EXPECT_TRUE(row(id, "App").isCallApp()) << id;
    }
    for (const char* id : {"firefox", "org.mozilla.firefox", "zoom.desktop", ""}) {
        EXPECT_FALSE(row(id, "App").isCallApp()) << id;
    }
}

struct FakeSystem {
    std::map<std::int32_t, ProcessIdentity> processes;
    std::vector<std::int32_t> asked;

    AppGrouping::Lookup lookup() {
        return [this](std::int32_t pid) -> std::optional<ProcessIdentity> {
            asked.push_back(pid);
            const auto found = processes.find(pid);
            return found == processes.end() ? std::nullopt : std::optional(found->second);
        };
    }
};

ProcessIdentity helper(std::int32_t parent, const char* name = "helper") {
    return {parent, text(""), text(name), false};
}

ProcessIdentity app(std::int32_t parent, const char* bundleID, const char* name) {
    return {parent, text(bundleID), text(name), true};
}

TEST(AppGroupingTest, TableWalksAncestorsOncePerIdentifier) {
    FakeSystem system;
    EXPECT_TRUE(AppGrouping::table({}, system.lookup()).empty());
    EXPECT_TRUE(system.asked.empty());

    system.processes = {
        {100, helper(50)}, {101, helper(50)}, {50, helper(40)}, {40, app(1, "com.web", "Web")}};
    const auto table = AppGrouping::table({100, 1, 101, 0}, system.lookup());
    EXPECT_EQ(system.asked, (std::vector<std::int32_t>{100, 50, 40, 101}));
    EXPECT_EQ(table.size(), 4u);
    EXPECT_FALSE(table.contains(1));

    // The second helper's walk stopped at 50, already walked, yet it reaches the application
    // through the entries the first walk stored.
    const auto grouped =
        AppGrouping::group({process(100, "", "helper"), process(101, "", "helper")}, table);
    EXPECT_EQ(grouped[0], process(100, "com.web", "Web"));
    EXPECT_EQ(grouped[1], process(101, "com.web", "Web"));
}

TEST(AppGroupingTest, Attribution) {
    FakeSystem system;
    // 200 → 201 → 202 → 203 (regular); 300 regular under regular 301; 400 → unknown 401;
    // 500 → 501 … 509 (regular, nine generations up).
    system.processes = {{200, helper(201)},
                        {201, helper(202)},
                        {202, helper(203)},
                        {203, app(1, "com.suite", "Suite")},
                        {300, app(301, "com.own", "Own")},
                        {301, app(1, "com.parent", "Parent")},
                        {400, helper(401)}};
    for (std::int32_t pid = 500; pid < 509; ++pid) {
        system.processes[pid] = helper(pid + 1);
    }
    system.processes[509] = app(1, "com.far", "Far");

    const std::vector<PlayingProcess> playing = {
        process(200, "", "h"), process(300, "com.own", "Own"), process(400, "x", "Lost"),
        process(500, "", "deep"), process(600, "y", "Unknown")};
    std::vector<std::int32_t> pids;
    for (const auto& p : playing) {
        pids.push_back(p.pid);
    }
    const auto table = AppGrouping::table(pids, system.lookup());
    EXPECT_FALSE(table.contains(509));
    EXPECT_EQ(
        AppGrouping::group(playing, table),
        (std::vector<PlayingProcess>{process(200, "com.suite", "Suite"),
                                     process(300, "com.own", "Own"), process(400, "x", "Lost"),
                                     process(500, "", "deep"), process(600, "y", "Unknown")}));
    EXPECT_EQ(AppGrouping::group(playing, {}), playing);
}

TEST(AppVolumeListTest, SelectionMovesWithoutWrapping) {
    AppVolumeList empty;
    empty.move(AppVolumeList::Step::next);
    EXPECT_EQ(empty.selectedID(), std::nullopt);

    const std::vector<AppAudioRow> rows = {row("a", "A"), row("b", "B"), row("c", "C")};
    for (const auto step : {AppVolumeList::Step::previous, AppVolumeList::Step::next}) {
        AppVolumeList list(rows);
        list.move(step);
        EXPECT_EQ(list.selectedID(), text("a"));
    }

    AppVolumeList list(rows);
    list.move(AppVolumeList::Step::previous);
    list.move(AppVolumeList::Step::previous);
    EXPECT_EQ(list.selectedID(), text("a"));
    list.move(AppVolumeList::Step::next);
    list.move(AppVolumeList::Step::next);
    list.move(AppVolumeList::Step::next);
    EXPECT_EQ(list.selectedID(), text("c"));

    list.update({row("c", "C"), row("d", "D")});
    EXPECT_EQ(list.selectedID(), text("c"));
    list.update({row("d", "D")});
    EXPECT_EQ(list.selectedID(), std::nullopt);
}

Date at(double seconds) {
    return Date::fromSecondsSinceReferenceDate(seconds);
}

TEST(AppVolumeRosterTest, HeardRowsStayForTheGraceTime) {
    AppVolumeRoster roster;
    const std::vector<AppAudioRow> open = {row("z", "Zeta")};
    roster.update({row("m", "Music", {5})}, open, {}, at(1000));
    EXPECT_EQ(roster.playingIDs(), QSet<QString>{text("m")});

    roster.update({}, open, {}, at(1059.9));
    EXPECT_EQ(ids(roster.rows()), (std::vector<QString>{text("m"), text("z")}));
    EXPECT_TRUE(roster.playingIDs().isEmpty());
    EXPECT_EQ(roster.rows()[0].pids, (std::vector<std::int32_t>{5}));

    roster.update({}, open, {}, at(1060));
    EXPECT_EQ(ids(roster.rows()), (std::vector<QString>{text("z")}));

    // A stamp from after `now` (the clock went back) stays.
    roster.update({row("m", "Music")}, {}, {}, at(2000));
    roster.update({}, {}, {}, at(1500));
    EXPECT_EQ(ids(roster.rows()), (std::vector<QString>{text("m")}));
}

TEST(AppVolumeRosterTest, HeardFirstThenOpenOnceEachNeverIgnored) {
    AppVolumeRoster roster;
    const std::vector<AppAudioRow> playing = {row("b.app", "Zulu"), row("mpv", "mpv", {1}, false)};
    const std::vector<AppAudioRow> open = {row("a.app", "Alpha"), row("b.app", "Zulu"),
                                           row("i.app", "Ignored"), row("c.app", "Beta", {1}),
                                           row("c.app", "Beta", {2})};
    const QSet<QString> ignored = {text("i.app"), text("mpv")};
    roster.update(playing, open, ignored, at(0));
    EXPECT_EQ(ids(roster.rows()),
              (std::vector<QString>{text("mpv"), text("b.app"), text("a.app"), text("c.app")}));
    EXPECT_EQ(roster.rows()[3].pids, (std::vector<std::int32_t>{1}));

    // Ignoring an application forgets it at once, within its grace time too.
    roster.update({}, {}, {text("b.app")}, at(1));
    EXPECT_EQ(ids(roster.rows()), (std::vector<QString>{text("mpv")}));
    roster.update({}, {}, {}, at(2));
    EXPECT_EQ(ids(roster.rows()), (std::vector<QString>{text("mpv")}));

    roster.reset();
    roster.update({}, {}, {}, at(3));
    EXPECT_TRUE(roster.rows().empty());
}

} // namespace
} // namespace vellomira
