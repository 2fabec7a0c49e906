#include "Host/Linux/JsonFileUserDefaults.h"
#include "Support/CpuTimer.h"
#include "Support/ScopedEnvironment.h"

#include "Support/CaseName.h"
#include "Support/DeepNesting.h"
#include "Support/HostileFiles.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vellomira {
namespace {

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class JsonFileUserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        environment.set("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        path = JsonFileUserDefaults::standardPath();
    }

    QTemporaryDir home;
    test::ScopedEnvironment environment;
    QString path;
};

TEST_F(JsonFileUserDefaultsTest, StandardPathFollowsXDGConfigHome) {
    EXPECT_EQ(path, home.path() + QStringLiteral("/vellomira/defaults.json"));
    environment.set("XDG_CONFIG_HOME", "relative/ignored");
    environment.set("HOME", "/home/someone");
    EXPECT_EQ(JsonFileUserDefaults::standardPath(),
              QStringLiteral("/home/someone/.config/vellomira/defaults.json"));
}

TEST_F(JsonFileUserDefaultsTest, MissingFileStartsEmptyAndCreatesNothingUntilAWrite) {
    JsonFileUserDefaults defaults(path);
    EXPECT_FALSE(defaults.contains(QStringLiteral("a")));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(defaults.setAsidePath().has_value());
}

TEST_F(JsonFileUserDefaultsTest, KeepsTypesAcrossReopening) {
    {
        JsonFileUserDefaults defaults(path);
        defaults.setBool(QStringLiteral("vellomira.onboarding.completed"), true);
        defaults.setString(QStringLiteral("vellomira.features.clipboard-history.hotKey"),
                           QStringLiteral("9:6"));
        defaults.setString(QStringLiteral("texto"), QStringLiteral("ñandú \"😀\"\n"));
        defaults.setBool(QStringLiteral("gone"), false);
        defaults.remove(QStringLiteral("gone"));
        EXPECT_TRUE(defaults.isPersisting());
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    JsonFileUserDefaults reopened(path);
    EXPECT_EQ(reopened.boolValue(QStringLiteral("vellomira.onboarding.completed")), true);
    EXPECT_EQ(reopened.stringValue(QStringLiteral("vellomira.features.clipboard-history.hotKey")),
              QStringLiteral("9:6"));
    EXPECT_EQ(reopened.stringValue(QStringLiteral("texto")), QStringLiteral("ñandú \"😀\"\n"));
    EXPECT_FALSE(reopened.contains(QStringLiteral("gone")));
    // A Boolean does not read as text, nor text as a Boolean.
    EXPECT_EQ(reopened.stringValue(QStringLiteral("vellomira.onboarding.completed")), std::nullopt);
    EXPECT_EQ(reopened.boolValue(QStringLiteral("texto")), std::nullopt);
}

TEST_F(JsonFileUserDefaultsTest, ValuesOfOtherTypesReadAsAbsentAndAreKept) {
    write(path, R"({"n": 1, "list": [true], "obj": {"a": "b"}, "nil": null, "flag": "true"})");
    JsonFileUserDefaults defaults(path);
    for (const char* key : {"n", "list", "obj", "nil", "flag"}) {
        EXPECT_EQ(defaults.boolValue(QString::fromLatin1(key)), std::nullopt) << key;
        EXPECT_TRUE(defaults.contains(QString::fromLatin1(key))) << key;
    }
    EXPECT_EQ(defaults.stringValue(QStringLiteral("flag")), QStringLiteral("true"));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("n")), std::nullopt);

    defaults.setBool(QStringLiteral("new"), true);
    JsonFileUserDefaults reopened(path);
    EXPECT_TRUE(reopened.contains(QStringLiteral("list")));
    EXPECT_TRUE(reopened.contains(QStringLiteral("obj")));
    EXPECT_EQ(reopened.boolValue(QStringLiteral("new")), true);
}

TEST_F(JsonFileUserDefaultsTest, ARepeatedKeyKeepsItsLastValue) {
    write(path, R"({"k": "first", "k": "last"})");
    JsonFileUserDefaults defaults(path);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("k")), QStringLiteral("last"));
    defaults.remove(QStringLiteral("k"));
    EXPECT_FALSE(JsonFileUserDefaults(path).contains(QStringLiteral("k")));
}

struct CorruptCase {
    const char* name;
    QByteArray bytes;
};

class CorruptDefaultsTest : public JsonFileUserDefaultsTest,
                            public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptDefaultsTest, IsSetAsideAndTheStoreStartsEmpty) {
    const QByteArray original = GetParam().bytes;
    write(path, original);
    write(path + QStringLiteral(".unreadable"), "an earlier one");

    JsonFileUserDefaults defaults(path);
    EXPECT_FALSE(defaults.contains(QStringLiteral("a")));
    ASSERT_EQ(defaults.setAsidePath(), path + QStringLiteral(".unreadable-1"));
    EXPECT_EQ(read(*defaults.setAsidePath()), original);
    EXPECT_EQ(read(path + QStringLiteral(".unreadable")), QByteArray("an earlier one"));

    defaults.setBool(QStringLiteral("a"), true);
    EXPECT_EQ(JsonFileUserDefaults(path).boolValue(QStringLiteral("a")), true);
    EXPECT_EQ(read(*defaults.setAsidePath()), original);
}

INSTANTIATE_TEST_SUITE_P(Files, CorruptDefaultsTest,
                         ::testing::Values(CorruptCase{"Truncated", R"({"a": tr)"},
                                           CorruptCase{"NotAnObject", R"(["a", true])"},
                                           CorruptCase{"Empty", ""},
                                           CorruptCase{"TrailingGarbage", R"({"a": true} x)"},
                                           CorruptCase{"InvalidUTF8", "{\"a\": \"\xff\xfe\"}"},
                                           CorruptCase{"Binary", QByteArray("\0\1\2\3", 4)}),
                         test::CaseName());

TEST_F(JsonFileUserDefaultsTest, APipeADeviceOrAHugeFileIsSetAsideUnreadAndTheStoreStarts) {
    std::vector<test::HostileFile> cases = test::hostileFiles();
    cases.push_back({"Huge", [](const QString& at) {
                         return test::makeSparseFile(at, JsonFileUserDefaults::maximumBytes + 1);
                     }});
    QDir().mkpath(QFileInfo(path).absolutePath());
    for (const test::HostileFile& hostile : cases) {
        SCOPED_TRACE(hostile.name);
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".unreadable"));
        ASSERT_TRUE(hostile.make(path));
        struct stat before {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &before), 0);

        const test::Deadline deadline(120);
        JsonFileUserDefaults defaults(path);
        // Moved as it is, not copied: a copy of a pipe or a device would never end.
        ASSERT_EQ(defaults.setAsidePath(), path + QStringLiteral(".unreadable"));
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(*defaults.setAsidePath()).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);

        defaults.setBool(QStringLiteral("a"), true);
        EXPECT_TRUE(defaults.isPersisting());
        EXPECT_EQ(JsonFileUserDefaults(path).boolValue(QStringLiteral("a")), true);
    }
}

TEST_F(JsonFileUserDefaultsTest, ADeeplyNestedFileIsSetAsideAndTheStoreStarts) {
    write(path, test::deeplyNestedJson());
    EXPECT_EXIT(
        {
            JsonFileUserDefaults defaults(path);
            defaults.setBool(QStringLiteral("a"), true);
            const bool ok = defaults.setAsidePath() == path + QStringLiteral(".unreadable") &&
                            read(*defaults.setAsidePath()) == test::deeplyNestedJson() &&
                            JsonFileUserDefaults(path).boolValue(QStringLiteral("a")) == true;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(JsonFileUserDefaultsTest, AFileOfManyKeysLoadsInTimeProportionalToItsSize) {
    // Reading the keys one by one against all those read before took seconds at this size.
    constexpr int keys = 200'000;
    QByteArray bytes = "{";
    for (int i = 0; i < keys; ++i) {
        bytes += "\"vellomira.features.k" + QByteArray::number(i) + "\": \"v\",";
    }
    bytes += "\"vellomira.features.k7\": \"last\"}";
    write(path, bytes);
    const test::CpuTimer cpu;
    JsonFileUserDefaults defaults(path);
    EXPECT_LT(cpu.elapsedMilliseconds(), 5000);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("vellomira.features.k7")),
              QStringLiteral("last"));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("vellomira.features.k199999")),
              QStringLiteral("v"));
}

TEST_F(JsonFileUserDefaultsTest, AnUnreadableFileThatCannotBeSetAsideIsNeverOverwritten) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root ignores directory permissions";
    }
    write(path, "not json");
    const QString directory = QFileInfo(path).absolutePath();
    ASSERT_EQ(::chmod(QFile::encodeName(directory).constData(), 0500), 0);
    JsonFileUserDefaults defaults(path);
    defaults.setBool(QStringLiteral("a"), true);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("a")), true);
    EXPECT_FALSE(defaults.isPersisting());
    ::chmod(QFile::encodeName(directory).constData(), 0700);
    EXPECT_EQ(read(path), QByteArray("not json"));
}

} // namespace
} // namespace vellomira
