#include "Host/Linux/HostModule.h"
#include "Host/Linux/HostModuleError.h"
#include "Host/Linux/HostModuleFactories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomira {
namespace {

const QString testModule = QStringLiteral(VELLOMIRA_TEST_MODULE_NAME);
const QString testModuleDirectory = QStringLiteral(VELLOMIRA_TEST_MODULE_DIR);
const char* const answerSymbol = "vellomira_test_answer";
using Answer = int();

// Every message of a failed load, so a case can say what it must name.
QString failure(const QString& name, const char* symbol, const std::vector<QString>& directories) {
    try {
        HostModule::resolve(name, symbol, directories);
    } catch (const HostModuleError& error) {
        return QString::fromStdString(error.what());
    }
    return {};
}

TEST(HostModuleTest, LoadsFromTheFirstDirectoryWhereTheModuleLoads) {
    QTemporaryDir empty;
    QTemporaryDir broken;
    QFile notAModule(broken.filePath(testModule + QStringLiteral(".so")));
    ASSERT_TRUE(notAModule.open(QIODevice::WriteOnly));
    notAModule.write("not a shared object");
    notAModule.close();

    for (const auto& directories : std::vector<std::vector<QString>>{
             {testModuleDirectory},
             {empty.path(), testModuleDirectory},
             {broken.path(), QStringLiteral("/nonexistent/vellomira"), testModuleDirectory}}) {
        Answer* answer = HostModule::function<Answer>(testModule, answerSymbol, directories);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
    }
}

TEST(HostModuleTest, AFailedLoadNamesTheModuleEveryPathTriedAndWhatTheLoaderSaid) {
    QTemporaryDir empty;
    QTemporaryDir broken;
    QFile notAModule(broken.filePath(QStringLiteral("absent.so")));
    ASSERT_TRUE(notAModule.open(QIODevice::WriteOnly));
    notAModule.write("not a shared object");
    notAModule.close();

    const QString message =
        failure(QStringLiteral("absent"), answerSymbol, {empty.path(), broken.path()});
    EXPECT_TRUE(message.contains(QStringLiteral("absent"))) << message.toStdString();
    EXPECT_TRUE(message.contains(empty.filePath(QStringLiteral("absent.so"))))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("No such file"))) << message.toStdString();
    EXPECT_TRUE(message.contains(broken.filePath(QStringLiteral("absent.so"))))
        << message.toStdString();
    // The loader's own words for a file that is no shared object.
    EXPECT_TRUE(message.contains(QStringLiteral("file too short")) ||
                message.contains(QStringLiteral("invalid ELF header")))
        << message.toStdString();

    EXPECT_FALSE(failure(QStringLiteral("absent"), answerSymbol, {}).isEmpty());
}

TEST(HostModuleTest, AModuleWithoutTheFunctionAskedForIsAnError) {
    const QString message =
        failure(testModule, "vellomira_make_web_fetcher", {testModuleDirectory});
    EXPECT_TRUE(message.contains(testModule)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("vellomira_make_web_fetcher")))
        << message.toStdString();
    // Its other symbols are not its exports either.
    EXPECT_FALSE(failure(testModule, "answer", {testModuleDirectory}).isEmpty());
}

// The program's modules, as built beside it: each loads with every library it needs and
// exports its factory.
TEST(HostModuleTest, TheProgramsModulesLoadAndExportTheirFactories) {
    const struct {
        const char* module;
        const char* factory;
    } modules[] = {
        {webFetcherModule, webFetcherFactory},
        {audioSystemModule, audioSystemFactory},
        {soundPlayerModule, soundPlayerFactory},
    };
    for (const auto& m : modules) {
        EXPECT_NE(HostModule::resolve(QLatin1String(m.module), m.factory,
                                      {QStringLiteral(VELLOMIRA_PROGRAM_MODULE_DIR)}),
                  nullptr)
            << m.module;
    }
}

// The build tree keeps modules in "modules" beside the program; an installation keeps the
// program in bin and its modules in lib/vellomira.
TEST(HostModuleTest, ModulesAreLookedForBesideTheProgramThenInItsInstalledLibraryDirectory) {
    const QString directory = QCoreApplication::applicationDirPath();
    const std::vector<QString> expected = {
        directory + QStringLiteral("/modules"),
        QDir::cleanPath(directory + QStringLiteral("/../lib/vellomira"))};
    EXPECT_EQ(HostModule::standardDirectories(), expected);
}

// Desktops that give each user a group of their own make new folders writable by it (umask 002):
// such a folder is the user's still, and one that a shared group can write is not.
TEST(HostModuleTest, AFolderOthersCanChangeIsToldWithTheFolderAtFault) {
    using Reason = HostModule::UnsafeFolder::Reason;
    const gid_t group = ::getegid();
    const struct {
        const char* name;
        mode_t above;
        mode_t library;
        bool groupIsOwn;
        // Where the fault is: "" for none, else "above" or "library".
        const char* at;
        Reason reason;
    } cases[] = {
        {"nobody else writes", 0755, 0755, false, "", {}},
        {"the user's own group writes", 0775, 0775, true, "", {}},
        {"a shared group writes", 0755, 0775, false, "library", Reason::sharedGroupWrite},
        {"a shared group writes above", 0775, 0755, false, "above", Reason::sharedGroupWrite},
        {"others write, the group being the user's", 0755, 0777, true, "library",
         Reason::othersWrite},
        {"root's sticky folder", 01777, 0755, false, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString above = root.filePath(QStringLiteral("local"));
        const QString library = above + QStringLiteral("/vellomira");
        ASSERT_TRUE(QDir().mkpath(library));
        ASSERT_EQ(::chmod(QFile::encodeName(library).constData(), c.library), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(above).constData(), c.above), 0);
        if ((c.above & S_ISVTX) != 0 && ::chown(QFile::encodeName(above).constData(), 0, -1) != 0) {
            continue; // Only root can give a folder to root.
        }
        std::vector<gid_t> asked;
        const std::optional<HostModule::UnsafeFolder> unsafe =
            HostModule::unsafeFolder(library, [&](gid_t found) {
                asked.push_back(found);
                return c.groupIsOwn;
            });
        for (const gid_t found : asked) {
            EXPECT_EQ(found, group);
        }
        if (*c.at == '\0') {
            EXPECT_FALSE(unsafe.has_value()) << unsafe->path.toStdString();
            continue;
        }
        ASSERT_TRUE(unsafe.has_value());
        EXPECT_EQ(unsafe->path,
                  QString::fromLatin1(c.at) == QLatin1String("above") ? above : library);
        EXPECT_EQ(unsafe->reason, c.reason);
        EXPECT_EQ(unsafe->group, group);
    }
}

TEST(HostModuleTest, AFolderOfAnotherUserOrNoFolderIsUnsafe) {
    QTemporaryDir root;
    const auto anyGroup = [](gid_t) { return true; };
    const QString missing = root.filePath(QStringLiteral("missing"));
    std::optional<HostModule::UnsafeFolder> unsafe = HostModule::unsafeFolder(missing, anyGroup);
    ASSERT_TRUE(unsafe.has_value());
    EXPECT_EQ(unsafe->path, missing);
    EXPECT_EQ(unsafe->reason, HostModule::UnsafeFolder::Reason::missing);

    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a folder to another user";
    }
    ASSERT_EQ(::chown(QFile::encodeName(root.path()).constData(), 4242, -1), 0);
    unsafe = HostModule::unsafeFolder(root.path(), anyGroup);
    ASSERT_TRUE(unsafe.has_value());
    EXPECT_EQ(unsafe->path, root.path());
    EXPECT_EQ(unsafe->reason, HostModule::UnsafeFolder::Reason::otherOwner);
    EXPECT_EQ(unsafe->owner, 4242U);
}

} // namespace
} // namespace vellomira
