#include "Host/Desktop/DesktopTest.h"
#include "Host/Linux/X11Connection.h"
#include "Host/Linux/X11KeyboardLayout.h"

#include <QProcess>

namespace vellomira {
namespace {

// Switches the display's layout as the desktop's layout menu would.
bool setLayout(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("setxkbmap"), arguments) == 0;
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
};

TEST_F(X11KeyboardLayoutTest, KeysTypeWhatTheCurrentLayoutSays) {
    X11KeyboardLayout layout(connection);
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
    X11KeyboardLayout layout(connection);
    ASSERT_TRUE(setLayout({QStringLiteral("us"), QStringLiteral("intl")}));
    ASSERT_TRUE(test::waitUntil([&] { return !layout.character(39).has_value(); }));
    EXPECT_EQ(layout.character(0), QStringLiteral("a"));

    ASSERT_TRUE(setLayout({QStringLiteral("ru")}));
    ASSERT_TRUE(test::waitUntil([&] { return layout.character(9) == QStringLiteral("м"); }));
}

TEST(X11KeyboardLayoutWithoutDisplayTest, EveryKeyTypesNothing) {
    X11KeyboardLayout layout(nullptr);
    EXPECT_FALSE(layout.character(0));
}

} // namespace
} // namespace vellomira
