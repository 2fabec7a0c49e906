#include "Core/FeatureRegistry.h"
#include "Support/RecordingFeature.h"

#include "Support/CaseName.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using test::RecordingFeature;

std::vector<std::shared_ptr<VellomiraFeature>> featuresWithIDs(const QStringList& ids) {
    std::vector<std::shared_ptr<VellomiraFeature>> features;
    for (const QString& id : ids) {
        features.push_back(std::make_shared<RecordingFeature>(id));
    }
    return features;
}

struct RegistryCase {
    const char* name;
    QStringList ids;
    std::optional<FeatureRegistryError> error;
};

class FeatureRegistryValidationTest : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(FeatureRegistryValidationTest, ValidatesIDs) {
    const RegistryCase& c = GetParam();
    try {
        const FeatureRegistry registry(featuresWithIDs(c.ids));
        EXPECT_FALSE(c.error.has_value()) << "expected " << c.error->what();
        EXPECT_EQ(registry.features().size(), static_cast<size_t>(c.ids.size()));
    } catch (const FeatureRegistryError& error) {
        ASSERT_TRUE(c.error.has_value()) << "unexpected " << error.what();
        EXPECT_EQ(error, *c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FeatureRegistryValidationTest,
    ::testing::Values(
        RegistryCase{"Empty", {}, std::nullopt},
        RegistryCase{"Distinct", {QStringLiteral("a"), QStringLiteral("b")}, std::nullopt},
        RegistryCase{
            "EmptyID", {QStringLiteral("a"), QString()}, FeatureRegistryError::invalidID()},
        RegistryCase{"OnlySpaces", {QStringLiteral("  \t\n")}, FeatureRegistryError::invalidID()},
        // The blank test trims, the duplicate test does not.
        RegistryCase{
            "LeadingSpaceIsAnotherID", {QStringLiteral("a"), QStringLiteral(" a")}, std::nullopt},
        RegistryCase{"Duplicate",
                     {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")},
                     FeatureRegistryError::duplicateID(QStringLiteral("a"))},
        // Validation stops at the first fault, in order.
        RegistryCase{"DuplicateBeforeBlank",
                     {QStringLiteral("x"), QStringLiteral("x"), QStringLiteral(" ")},
                     FeatureRegistryError::duplicateID(QStringLiteral("x"))}),
    test::CaseName());

TEST(FeatureRegistryTest, FindsFeaturesByExactID) {
    const FeatureRegistry registry(
        featuresWithIDs({QStringLiteral("finder-cut"), QStringLiteral("finder-keys")}));
    EXPECT_EQ(registry.feature(QStringLiteral("finder-keys")), registry.features()[1].get());
    EXPECT_EQ(registry.feature(QStringLiteral("Finder-Keys")), nullptr);
    EXPECT_EQ(registry.feature(QStringLiteral("finder-keys ")), nullptr);
}

} // namespace
} // namespace vellomira
