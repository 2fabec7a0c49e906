#include "App/ClipboardHistory/HistoryFormat.h"

#include <cmath>
#include <memory>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

namespace vellomira::HistoryFormat {

namespace {

QString counted(qint64 n, const char* one, const char* many) {
    return n == 1 ? QString::fromUtf8(one) : QString::number(n) + QString::fromUtf8(many);
}

QString pair(qint64 first, qint64 second) {
    return QString::number(first) + QStringLiteral("×") + QString::number(second);
}

// One formatter for the whole program, made on first use.
icu::RelativeDateTimeFormatter* formatter() {
    static const std::unique_ptr<icu::RelativeDateTimeFormatter> shared = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::RelativeDateTimeFormatter>(
            icu::Locale("es"), nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE, status);
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return shared.get();
}

} // namespace

std::optional<QString> info(const ClipboardItem& item) {
    if (item.isPrivate) {
        return std::nullopt;
    }
    const ItemDetail& detail = item.detail;
    switch (detail.kind()) {
    case ItemDetail::Kind::lines:
        return counted(detail.count(), "1 línea", " líneas");
    case ItemDetail::Kind::pixels:
        return pair(detail.width(), detail.height()) + QStringLiteral(" px");
    case ItemDetail::Kind::fileCount:
        return counted(detail.count(), "1 archivo", " archivos");
    case ItemDetail::Kind::table:
        return pair(detail.rows(), detail.columns());
    case ItemDetail::Kind::events:
        return counted(detail.count(), "1 evento", " eventos");
    case ItemDetail::Kind::color:
    case ItemDetail::Kind::none:
        break;
    }
    return std::nullopt;
}

QString relative(Date date, Date now, const QTimeZone& zone) {
    const bool ahead = date > now;
    const QDateTime from = (ahead ? now : date).toQDateTime().toTimeZone(zone);
    const QDateTime to = (ahead ? date : now).toQDateTime().toTimeZone(zone);

    // Whole years, then whole months, as the calendar counts them; the rest in fixed units.
    int years = to.date().year() - from.date().year();
    if (from.addYears(years) > to) {
        --years;
    }
    const QDateTime afterYears = from.addYears(years);
    int months = (to.date().year() - afterYears.date().year()) * 12 + to.date().month() -
                 afterYears.date().month();
    if (afterYears.addMonths(months) > to) {
        --months;
    }
    const qint64 rest = afterYears.addMonths(months).secsTo(to);
    const qint64 days = rest / 86400;

    struct Part {
        qint64 value;
        URelativeDateTimeUnit unit;
    };
    const Part parts[] = {
        {years, UDAT_REL_UNIT_YEAR},
        {months, UDAT_REL_UNIT_MONTH},
        {days / 7, UDAT_REL_UNIT_WEEK},
        {days % 7, UDAT_REL_UNIT_DAY},
        {rest % 86400 / 3600, UDAT_REL_UNIT_HOUR},
        {rest % 3600 / 60, UDAT_REL_UNIT_MINUTE},
        {rest % 60, UDAT_REL_UNIT_SECOND},
    };
    Part chosen{0, UDAT_REL_UNIT_SECOND};
    for (const Part& part : parts) {
        if (part.value != 0) {
            chosen = part;
            break;
        }
    }
    icu::RelativeDateTimeFormatter* format = formatter();
    if (format == nullptr) {
        return QString();
    }
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    format->formatNumeric(ahead ? double(chosen.value) : -double(chosen.value), chosen.unit, text,
                          status);
    if (U_FAILURE(status)) {
        return QString();
    }
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString lastUsed(Date date, Date now, const QTimeZone& zone) {
    if (now.secondsSince(date) < 60) {
        return QStringLiteral("ahora");
    }
    return relative(date, now, zone);
}

} // namespace vellomira::HistoryFormat
