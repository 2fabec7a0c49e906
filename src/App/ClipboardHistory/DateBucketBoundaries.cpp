#include "App/ClipboardHistory/DateBucketBoundaries.h"

namespace vellomira {

namespace {

double start(QDate day, const QTimeZone& zone) {
    return Date::fromQDateTime(day.startOfDay(zone)).secondsSinceReferenceDate;
}

} // namespace

DateBucketBoundaries::DateBucketBoundaries(Date now, const HistoryCalendar& calendar) {
    const QTimeZone& zone = calendar.timeZone;
    const QDate today = now.toQDateTime().toTimeZone(zone).date();
    today_ = Range{start(today, zone), start(today.addDays(1), zone)};
    yesterday_ = Range{start(today.addDays(-1), zone), today_.from};
    const QDate weekStart = today.addDays(-((today.dayOfWeek() - calendar.firstDayOfWeek + 7) % 7));
    week_ = Range{start(weekStart, zone), start(weekStart.addDays(7), zone)};
    const QDate monthStart(today.year(), today.month(), 1);
    month_ = Range{start(monthStart, zone), start(monthStart.addMonths(1), zone)};
}

DateBucket DateBucketBoundaries::bucket(Date date) const {
    const double seconds = date.secondsSinceReferenceDate;
    if (today_.contains(seconds)) {
        return DateBucket::today;
    }
    if (yesterday_.contains(seconds)) {
        return DateBucket::yesterday;
    }
    if (week_.contains(seconds)) {
        return DateBucket::thisWeek;
    }
    if (month_.contains(seconds)) {
        return DateBucket::thisMonth;
    }
    return DateBucket::older;
}

} // namespace vellomira
