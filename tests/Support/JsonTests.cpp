#include "Support/Json.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace vellomira {
namespace {

QByteArray writeOne(double value) {
    rapidjson::StringBuffer buffer;
    json::Writer writer(buffer);
    writer.StartArray();
    json::writeDouble(writer, value);
    writer.EndArray();
    return json::toByteArray(buffer);
}

TEST(JsonTest, WritesDoublesInShortestFormWithPlainDigitsWherePossible) {
    const std::pair<double, const char*> cases[] = {
        {787000000.25, "787000000.25"},
        {787000000.0, "787000000"},
        {5.0, "5"},
        {0.1, "0.1"},
        {-12.5, "-12.5"},
        {0.0, "0"},
        {-0.0, "-0.0"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {1.25e-7, "1.25e-7"},
        {123456789012345680000.0, "123456789012345680000"},
        {1e21, "1e+21"},
        {1.5e300, "1.5e+300"},
        {5e-324, "5e-324"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(writeOne(value), "[" + QByteArray(text) + "]") << value;
    }
}

TEST(JsonTest, DoublesReadBackExactly) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> dates(0.0, 2e9);
    for (int i = 0; i < 20000; ++i) {
        const double value =
            i % 2 == 0 ? dates(random)
                       : std::bit_cast<double>((random() & ~(0x7ffull << 52)) | (0x3ffull << 52));
        rapidjson::Document document;
        ASSERT_TRUE(json::parse(document, writeOne(value)));
        ASSERT_EQ(document[0].GetDouble(), value) << writeOne(value).constData();
    }
}

TEST(JsonTest, NonFiniteNumbersAreRefused) {
    EXPECT_THROW(writeOne(std::numeric_limits<double>::infinity()), std::domain_error);
    EXPECT_THROW(writeOne(std::nan("")), std::domain_error);
}

TEST(JsonTest, ReadsEverySpellingOfANumberExactly) {
    rapidjson::Document document;
    ASSERT_TRUE(json::parse(document, "[0e72, -0.0, 1E2, 0.1, 9007199254740993, "
                                      "18446744073709551615, 18446744073709551616]"));
    EXPECT_EQ(document[0].GetDouble(), 0.0);
    EXPECT_FALSE(std::signbit(document[0].GetDouble()));
    EXPECT_TRUE(std::signbit(document[1].GetDouble()));
    EXPECT_EQ(document[2].GetDouble(), 100.0);
    EXPECT_EQ(document[3].GetDouble(), 0.1);
    EXPECT_EQ(document[4].GetInt64(), 9007199254740993);
    EXPECT_EQ(document[5].GetUint64(), 18446744073709551615u);
    EXPECT_FALSE(document[6].IsUint64());
    EXPECT_EQ(document[6].GetDouble(), 18446744073709551616.0);
    EXPECT_FALSE(json::parse(document, "[1e400]"));
}

TEST(JsonTest, ParsesInPlaceAndRefusesZeroBytes) {
    QByteArray buffer(" {\"a\": [1, 2.5, \"x\"]} ");
    rapidjson::Document document;
    ASSERT_TRUE(json::parseInPlace(document, buffer));
    EXPECT_EQ(document["a"][1].GetDouble(), 2.5);
    EXPECT_EQ(json::toQString(document["a"][2]), QStringLiteral("x"));
    QByteArray withZero("[1]\0 [2]", 8);
    EXPECT_FALSE(json::parseInPlace(document, withZero));
}

TEST(JsonTest, ParseKeepsIntegersAndDoublesApartAndRejectsGarbage) {
    rapidjson::Document document;
    ASSERT_TRUE(json::parse(document, "[40, 40.0, 4e1]"));
    EXPECT_TRUE(document[0].IsInt64());
    EXPECT_FALSE(document[1].IsInt64());
    EXPECT_FALSE(document[2].IsInt64());
    EXPECT_FALSE(json::parse(document, "[1] 2"));
    EXPECT_FALSE(json::parse(document, "[NaN]"));
    EXPECT_FALSE(json::parse(document, "[\"\xc3\x28\"]"));
    EXPECT_TRUE(json::parse(document, " {\"a\": \"\xc3\xb1\"} \n"));
    EXPECT_EQ(json::toQString(document["a"]), QStringLiteral("ñ"));
}

TEST(JsonTest, NestingStopsAtTheMaximumDepth) {
    const auto nested = [](int depth, char open, char close, const QByteArray& inner) {
        return QByteArray(depth, open) + inner + QByteArray(depth, close);
    };
    rapidjson::Document document;
    EXPECT_TRUE(json::parse(document, nested(json::maximumDepth, '[', ']', "1")));
    EXPECT_FALSE(json::parse(document, nested(json::maximumDepth + 1, '[', ']', "1")));
    QByteArray objects = "1";
    for (int i = 0; i <= json::maximumDepth; ++i) {
        objects = "{\"a\":" + objects + "}";
    }
    EXPECT_FALSE(json::parse(document, objects));
    QByteArray inPlace = nested(json::maximumDepth + 1, '[', ']', "1");
    EXPECT_FALSE(json::parseInPlace(document, inPlace));
    // Depth counts what is open at once, not how many containers there are.
    QByteArray wide = "[";
    for (int i = 0; i < 10000; ++i) {
        wide += "[[1]],";
    }
    wide += "[]]";
    EXPECT_TRUE(json::parse(document, wide));
}

} // namespace
} // namespace vellomira
