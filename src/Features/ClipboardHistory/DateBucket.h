#pragma once

#include "Support/Date.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <array>

namespace vellomira {

// The calendar the age groups are judged in: a time zone for the day boundaries and the
// first day of the week. `forLocale` takes the week from the locale (Monday for Spanish).
struct HistoryCalendar {
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    Qt::DayOfWeek firstDayOfWeek = Qt::Monday;

    static HistoryCalendar forLocale(const QLocale& locale, const QTimeZone& timeZone) {
        return HistoryCalendar{timeZone, locale.firstDayOfWeek()};
    }
};

// The age groups of the history panel, in display order.
enum class DateBucket { today, yesterday, thisWeek, thisMonth, older };

inline constexpr std::array<DateBucket, 5> allDateBuckets{DateBucket::today, DateBucket::yesterday,
                                                          DateBucket::thisWeek,
                                                          DateBucket::thisMonth, DateBucket::older};

// "Hoy", "Ayer", "Esta semana", "Este mes", "Anteriores".
QString title(DateBucket bucket);

// The first group the date meets: same day as `now`, the day before, the same week, the same
// month, else older. A date of yesterday in the current week is `yesterday`.
DateBucket bucket(Date date, Date now, const HistoryCalendar& calendar);

} // namespace vellomira
