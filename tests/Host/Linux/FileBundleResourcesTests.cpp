#include "Host/Linux/FileBundleResources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class FileBundleResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        bundle_ = root_.filePath(QStringLiteral("Files.app"));
        resources_ = bundle_ + QStringLiteral("/Contents/Resources/");
    }

    QTemporaryDir root_;
    QString bundle_;
    QString resources_;
    const FileBundleResources files_;
};

TEST_F(FileBundleResourcesTest, ListsLocalizationFoldersInNameOrder) {
    writeFile(resources_ + QStringLiteral("fr.lproj/A.strings"), "x");
    writeFile(resources_ + QStringLiteral("Base.lproj/A.strings"), "x");
    writeFile(resources_ + QStringLiteral("en.lproj/A.strings"), "x");
    // Neither a plain file named like a localization nor another folder is one.
    writeFile(resources_ + QStringLiteral("de.lproj"), "x");
    writeFile(resources_ + QStringLiteral("Images/icon.png"), "x");
    EXPECT_EQ(files_.localizations(bundle_),
              (QStringList{QStringLiteral("Base"), QStringLiteral("en"), QStringLiteral("fr")}));
}

TEST_F(FileBundleResourcesTest, BundleWithoutResourcesHasNoLocalization) {
    ASSERT_TRUE(QDir().mkpath(bundle_));
    EXPECT_EQ(files_.localizations(bundle_), QStringList());
}

TEST_F(FileBundleResourcesTest, NoBundleWhereThereIsNoFolder) {
    EXPECT_EQ(files_.localizations(bundle_), std::nullopt);
    writeFile(bundle_, "not a folder");
    EXPECT_EQ(files_.localizations(bundle_), std::nullopt);
    EXPECT_EQ(files_.localizations(QString()), std::nullopt);
}

TEST_F(FileBundleResourcesTest, ReadsAResourceOfOneLocalization) {
    writeFile(resources_ + QStringLiteral("en.lproj/Menu.strings"), "english");
    writeFile(resources_ + QStringLiteral("en.lproj/Sub/Other.strings"), "nested");
    EXPECT_EQ(files_.localizedResource(bundle_, QStringLiteral("en"), QStringLiteral("Menu"),
                                       QStringLiteral("strings")),
              QByteArray("english"));
    EXPECT_EQ(files_.localizedResource(bundle_, QStringLiteral("fr"), QStringLiteral("Menu"),
                                       QStringLiteral("strings")),
              std::nullopt);
    EXPECT_EQ(files_.localizedResource(bundle_, QStringLiteral("en"), QStringLiteral("Other"),
                                       QStringLiteral("strings")),
              std::nullopt);
    // A folder under the resource's name is not a resource.
    ASSERT_TRUE(QDir().mkpath(resources_ + QStringLiteral("en.lproj/Folder.strings")));
    EXPECT_EQ(files_.localizedResource(bundle_, QStringLiteral("en"), QStringLiteral("Folder"),
                                       QStringLiteral("strings")),
              std::nullopt);
}

} // namespace
} // namespace vellomira
