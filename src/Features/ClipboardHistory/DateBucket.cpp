#include "Features/ClipboardHistory/DateBucket.h"

namespace vellomira {

namespace {

QDate localDay(Date date, const HistoryCalendar& calendar) {
    return date.toQDateTime().toTimeZone(calendar.timeZone).date();
}

QDate startOfWeek(QDate day, Qt::DayOfWeek firstDay) {
    return day.addDays(-((day.dayOfWeek() - firstDay + 7) % 7));
}

} // namespace

QString title(DateBucket bucket) {
    switch (bucket) {
    case DateBucket::today:
        return QStringLiteral("Hoy");
    case DateBucket::yesterday:
        return QStringLiteral("Ayer");
    case DateBucket::thisWeek:
        return QStringLiteral("Esta semana");
    case DateBucket::thisMonth:
        return QStringLiteral("Este mes");
    case DateBucket::older:
        return QStringLiteral("Anteriores");
    }
    return QString();
}

DateBucket bucket(Date date, Date now, const HistoryCalendar& calendar) {
    const QDate day = localDay(date, calendar);
    const QDate today = localDay(now, calendar);
    if (day == today) {
        return DateBucket::today;
    }
    if (day == today.addDays(-1)) {
        return DateBucket::yesterday;
    }
    if (startOfWeek(day, calendar.firstDayOfWeek) == startOfWeek(today, calendar.firstDayOfWeek)) {
        return DateBucket::thisWeek;
    }
    if (day.year() == today.year() && day.month() == today.month()) {
        return DateBucket::thisMonth;
    }
    return DateBucket::older;
}

} // namespace vellomira
