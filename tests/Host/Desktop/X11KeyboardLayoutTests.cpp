#include "Host/Desktop/DesktopTest.h"
#include "Host/Desktop/FakeKeyboard.h"
#include "Host/Linux/QtScheduler.h"
#include "Host/Linux/X11Connection.h"
#include "Host/Linux/X11KeyboardLayout.h"

#include "Host/Linux/XcbXkb.h"
#include <QProcess>

namespace vellomira {
namespace {

// Switches the display's layout as the desktop's layout menu would.
bool setLayout(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("setxkbmap"), arguments) == 0;
}

// Switches to another layout of those the keyboard has, as a layout switcher's key does.
void lockGroup(quint8 group) {
    test::DisplayClient client;
    ASSERT_TRUE(client.isConnected());
    std::free(xcb_xkb_use_extension_reply(
        client.connection(), xcb_xkb_use_extension(client.connection(), 1, 0), nullptr));
    xcb_xkb_latch_lock_state(client.connection(), XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group, 0, 0, 0);
    client.sync();
}

class X11KeyboardLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(setLayout({QStringLiteral("us")}));
        connection = X11Connection::open();
        ASSERT_TRUE(connection);
    }
    void TearDown() override {
        if (test::hasDisplay()) {
            setLayout({QStringLiteral("us")});
        }
    }

    std::shared_ptr<X11Connection> connection;
    std::shared_ptr<QtScheduler> scheduler = std::make_shared<QtScheduler>();
};

TEST_F(X11KeyboardLayoutTest, KeysTypeWhatTheCurrentLayoutSays) {
    X11KeyboardLayout layout(connection, scheduler);
    struct Case {
        const char* name;
        quint16 keyCode;
        std::optional<QString> text;
    };
    const Case us[] = {
        {"a", 0, QStringLiteral("a")},           {"v", 9, QStringLiteral("v")},
        {"one", 18, QStringLiteral("1")},        {"space", 49, QStringLiteral(" ")},
        {"grave", 50, QStringLiteral("`")},      {"return", 36, QStringLiteral("\r")},
        {"superTypesNothing", 59, std::nullopt}, {"f1TypesNothing", 122, std::nullopt},
        {"fnIsNoX11Key", 63, std::nullopt},
    };
    for (const Case& row : us) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(layout.character(row.keyCode), row.text);
    }

    // A French keyboard: the same positions type other letters, and the change is followed.
    ASSERT_TRUE(setLayout({QStringLiteral("fr")}));
    ASSERT_TRUE(test::waitUntil([&] { return layout.character(0) == QStringLiteral("q"); }));
    EXPECT_EQ(layout.character(12), QStringLiteral("a"));
    EXPECT_EQ(layout.character(6), QStringLiteral("w"));
    EXPECT_EQ(layout.character(9), QStringLiteral("v"));
}

TEST_F(X11KeyboardLayoutTest, DeadKeysAndForeignScriptsTypeNoLatinLetter) {
    X11KeyboardLayout layout(connection, scheduler);
    ASSERT_TRUE(setLayout({QStringLiteral("us"), QStringLiteral("intl")}));
    ASSERT_TRUE(test::waitUntil([&] { return !layout.character(39).has_value(); }));
    EXPECT_EQ(layout.character(0), QStringLiteral("a"));

    ASSERT_TRUE(setLayout({QStringLiteral("ru")}));
    ASSERT_TRUE(test::waitUntil([&] { return layout.character(9) == QStringLiteral("м"); }));
}

// What the key at V's place types, as the observers read it when told of a change: the label
// of the history's default hot key follows it.
TEST_F(X11KeyboardLayoutTest, ALayoutChangeIsToldWithTheNewLayoutReadable) {
    X11KeyboardLayout layout(connection, scheduler);
    QStringList told;
    const auto observation = layout.observeChanges(
        [&] { told.append(layout.character(9).value_or(QStringLiteral("none"))); });
    ASSERT_EQ(layout.character(9), QStringLiteral("v"));

    ASSERT_TRUE(setLayout({QStringLiteral("dvorak")}));
    ASSERT_TRUE(test::waitUntil([&] { return !told.isEmpty(); }));
    EXPECT_EQ(told.last(), QStringLiteral("k"));

    // Two layouts on one keyboard, and a switch between them.
    ASSERT_TRUE(setLayout({QStringLiteral("us,dvorak")}));
    ASSERT_TRUE(test::waitUntil([&] { return told.last() == QStringLiteral("v"); }));
    lockGroup(1);
    ASSERT_TRUE(test::waitUntil([&] { return told.last() == QStringLiteral("k"); }));
    lockGroup(0);
    ASSERT_TRUE(test::waitUntil([&] { return told.last() == QStringLiteral("v"); }));

    // A modifier held, or a lock key, changes nothing that is labelled: nobody is told. (The
    // first key typed through XTEST makes its keyboard the display's, which is told.)
    test::FakeKeyboard keyboard;
    keyboard.chord({test::keys::shiftLeft});
    keyboard.sync();
    test::serveEvents(0.3);
    const qsizetype before = told.size();
    keyboard.chord({test::keys::shiftLeft, test::keys::altLeft});
    keyboard.chord({test::keys::capsLock});
    keyboard.chord({test::keys::capsLock});
    test::serveEvents(0.3);
    EXPECT_EQ(told.size(), before);
}

TEST(X11KeyboardLayoutWithoutDisplayTest, EveryKeyTypesNothing) {
    X11KeyboardLayout layout(nullptr, nullptr);
    EXPECT_FALSE(layout.character(0));
}

} // namespace
} // namespace vellomira
