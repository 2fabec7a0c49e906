#include "Host/Linux/HostModule.h"
#include "Host/Linux/HostModuleError.h"
#include "Host/Linux/HostModuleFactories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

} // namespace
} // namespace vellomira
