#pragma once

#include <QDateTime>
#include <compare>

namespace vellomira {

// A point in wall-clock time, kept as seconds since 2001-01-01 00:00:00 UTC in double
// precision. Saved forms store exactly this number, so keeping it as the value itself (rather
// than a millisecond QDateTime) lets a stored date read back and be written again unchanged.
struct Date {
    // 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
    static constexpr double referenceUnixSeconds = 978307200.0;

    double secondsSinceReferenceDate = 0.0;

    static constexpr Date fromSecondsSinceReferenceDate(double seconds) { return Date{seconds}; }
    static constexpr Date fromUnixSeconds(double seconds) {
        return Date{seconds - referenceUnixSeconds};
    }
    static Date fromQDateTime(const QDateTime& dateTime);

    constexpr double unixSeconds() const {
        return secondsSinceReferenceDate + referenceUnixSeconds;
    }
    // UTC, rounded to the millisecond QDateTime can hold.
    QDateTime toQDateTime() const;

    constexpr Date addingSeconds(double seconds) const {
        return Date{secondsSinceReferenceDate + seconds};
    }
    constexpr double secondsSince(Date other) const {
        return secondsSinceReferenceDate - other.secondsSinceReferenceDate;
    }

    friend constexpr bool operator==(const Date&, const Date&) = default;
    friend constexpr std::partial_ordering operator<=>(const Date& a, const Date& b) {
        return a.secondsSinceReferenceDate <=> b.secondsSinceReferenceDate;
    }
};

} // namespace vellomira
