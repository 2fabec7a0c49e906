#pragma once

#include "Features/ClipboardHistory/DateBucket.h"

namespace vellomira {

// The date groups of one moment as ranges of dates, so that sorting ten thousand entries into
// them compares numbers instead of turning each date into a calendar day. Gives the same group
// as `bucket()` for every date.
class DateBucketBoundaries {
public:
    DateBucketBoundaries(Date now, const HistoryCalendar& calendar);

    DateBucket bucket(Date date) const;

private:
    struct Range {
        double from = 0.0;
        double to = 0.0;
        bool contains(double seconds) const { return seconds >= from && seconds < to; }
    };

    Range today_;
    Range yesterday_;
    Range week_;
    Range month_;
};

} // namespace vellomira
