#pragma once

#include <QHashFunctions>
#include <QString>
#include <array>
#include <optional>

namespace vellomira {

// The user's limit on the history: at most so many unprotected entries, or unprotected
// entries used within so many days. Stored as "count:1000" or "days:30"; only the presets
// read back, so a hand-edited number falls back to the default instead of being trusted.
class HistoryLimit {
public:
    enum class Kind { count, days };

    static constexpr HistoryLimit count(qint64 value) { return HistoryLimit(Kind::count, value); }
    static constexpr HistoryLimit days(qint64 value) { return HistoryLimit(Kind::days, value); }

    static const HistoryLimit default_;
    // The most unprotected entries kept under any limit.
    static constexpr qint64 hardCap = 10000;
    static const std::array<HistoryLimit, 14> presets;

    constexpr Kind kind() const { return kind_; }
    constexpr qint64 value() const { return value_; }

    QString rawValue() const;
    static std::optional<HistoryLimit> fromRawValue(const QString& text);

    friend constexpr bool operator==(const HistoryLimit&, const HistoryLimit&) = default;

private:
    constexpr HistoryLimit(Kind kind, qint64 value) : kind_(kind), value_(value) {}

    Kind kind_;
    qint64 value_;
};

inline constexpr HistoryLimit HistoryLimit::default_ = HistoryLimit::count(1000);
inline constexpr std::array<HistoryLimit, 14> HistoryLimit::presets{
    count(20),    count(50), count(100), count(200), count(500), count(1000), count(5000),
    count(10000), days(1),   days(7),    days(30),   days(90),   days(180),   days(365),
};

inline size_t qHash(const HistoryLimit& limit, size_t seed = 0) noexcept {
    return qHashMulti(seed, static_cast<int>(limit.kind()), limit.value());
}

} // namespace vellomira
