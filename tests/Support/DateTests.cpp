#include "Support/Date.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

TEST(DateTest, ReferenceDateIsTheStartOf2001) {
    const Date reference = Date::fromSecondsSinceReferenceDate(0.0);
    EXPECT_EQ(reference.toQDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(Date::fromQDateTime(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC)),
              Date::fromSecondsSinceReferenceDate(789296400.0));
}

TEST(DateTest, ConvertsToMillisecondsAndOrders) {
    const Date date = Date::fromSecondsSinceReferenceDate(789296400.1234);
    EXPECT_EQ(date.toQDateTime().time().msec(), 123);
    EXPECT_LT(date, date.addingSeconds(0.001));
    EXPECT_DOUBLE_EQ(date.addingSeconds(2.5).secondsSince(date), 2.5);
    EXPECT_DOUBLE_EQ(Date::fromUnixSeconds(date.unixSeconds()).secondsSinceReferenceDate,
                     789296400.1234);
}

} // namespace
} // namespace vellomira
