#include "Features/ClipboardHistory/DateBucket.h"
#include "Features/ClipboardHistory/HistorySearch.h"

#include "Support/CaseName.h"

#include <functional>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

ClipboardItem item(ItemKind kind, const QString& text) {
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = kind;
    item.text = text;
    return item;
}

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        secret = item(ItemKind::other, u"hunter2 banco"_s);
        secret.isPrivate = true;
        secret.sourceName = u"1Password"_s;
        secret.windowTitle = u"Cuenta del Banco"_s;
        link = item(ItemKind::link, u"https://example.com"_s);
        link.linkTitle = u"Ofertas de verano"_s;
        image = item(ItemKind::image, QString());
        screenshot = item(ItemKind::screenshot, QString());
        note = item(ItemKind::text, u"Reunión con Ñandú en la ＣＡＦＥＴＥＲÍＡ"_s);
        note.sourceName = u"Notas"_s;
        long_ = item(ItemKind::text, QString(5000, u'x') + u" escondido"_s);
        items = {secret, link, image, screenshot, note, long_};
        index = SearchIndex(items);
    }

    ClipboardItem secret, link, image, screenshot, note, long_;
    QList<ClipboardItem> items;
    SearchIndex index;
};

TEST_F(SearchTest, QueriesFindByWordsSynonymsAndFoldedForms) {
    const struct {
        const char* query;
        QList<QUuid> expected;
    } cases[] = {
        {"CONTRASEÑA", {secret.id}},
        {"hunter2", {}},
        {"banco", {secret.id}}, // through the window title only
        {"1password", {secret.id}},
        {"página web", {link.id}},
        {"web página", {link.id}},
        {"VERANO", {link.id}},
        {"foto", {image.id, screenshot.id}},
        {"captura foto", {screenshot.id}},
        {"reunion nandu", {note.id}},
        {"cafetería notas", {note.id}},
        {"ＲＥＵＮＩＯＮ", {note.id}},
        {"texto escondido", {}},
        {"texto xxxx", {long_.id}},
        {"ofertas enlace zzz", {}},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(index.filter(QString::fromUtf8(row.query)), row.expected) << row.query;
    }
}

TEST_F(SearchTest, ABlankQueryGivesEveryEntryInOrder) {
    QList<QUuid> all;
    for (const ClipboardItem& each : items) {
        all.append(each.id);
    }
    EXPECT_EQ(index.filter(QString()), all);
    EXPECT_EQ(index.filter(u"  \t\u3000 "_s), all);
    EXPECT_EQ(index.entries().size(), items.size());
    EXPECT_EQ(index.entries()[1].id, link.id);
    EXPECT_EQ(index.entries()[1].haystack, HistorySearch::haystack(link));
}

TEST_F(SearchTest, AnIndexBuiltOverAnEarlierOneFoldsEveryChangedField) {
    const struct {
        const char* name;
        std::function<void(QList<ClipboardItem>&)> change;
    } cases[] = {
        {"nothing", [](QList<ClipboardItem>&) {}},
        {"text replaced", [](QList<ClipboardItem>& all) { all[4].text = u"Pingüino"_s; }},
        {"text edited in place", [](QList<ClipboardItem>& all) { all[4].text[0] = u'S'; }},
        {"text past the searched part",
         [](QList<ClipboardItem>& all) { all[5].text.append(u" tarde"_s); }},
        {"link title arrived", [](QList<ClipboardItem>& all) { all[1].linkTitle = u"Rebajas"_s; }},
        {"source named", [](QList<ClipboardItem>& all) { all[2].sourceName = u"Gimp"_s; }},
        {"window title gone", [](QList<ClipboardItem>& all) { all[0].windowTitle.reset(); }},
        {"made private", [](QList<ClipboardItem>& all) { all[1].isPrivate = true; }},
        {"kind changed", [](QList<ClipboardItem>& all) { all[3].kind = ItemKind::image; }},
        {"reordered, one removed, one added",
         [](QList<ClipboardItem>& all) {
             all.move(4, 0);
             all.removeAt(2);
             all.insert(1, item(ItemKind::email, u"ana@example.com"_s));
         }},
    };
    for (const auto& row : cases) {
        QList<ClipboardItem> changed = items;
        row.change(changed);
        const SearchIndex rebuilt(changed, &index);
        const QList<SearchIndex::Entry> entries = rebuilt.entries();
        ASSERT_EQ(entries.size(), changed.size()) << row.name;
        for (qsizetype i = 0; i < changed.size(); ++i) {
            EXPECT_EQ(entries[i].id, changed[i].id) << row.name << " " << i;
            EXPECT_EQ(entries[i].haystack, HistorySearch::haystack(changed[i]))
                << row.name << " " << i;
        }
    }
}

TEST(HistorySearchTest, HaystackOfAPrivateEntryHoldsNothingOfItsContent) {
    ClipboardItem secret = item(ItemKind::link, u"clave"_s);
    secret.isPrivate = true;
    secret.linkTitle = u"título"_s;
    EXPECT_EQ(HistorySearch::haystack(secret), u"privado\nprivados\noculto\nsecreto\ncontrasena"_s);
    ClipboardItem plain = item(ItemKind::color, u"#FFF"_s);
    EXPECT_EQ(HistorySearch::haystack(plain), u"#fff\n\ncolor\ncolores\ntono\nmuestra"_s);
}

TEST(HistorySearchTest, NormalizeFoldsCaseDiacriticsAndWidth) {
    const struct {
        const char* text;
        const char* folded;
    } cases[] = {
        {"Árbol PINGÜINO Ñu", "arbol pinguino nu"},
        {"ｈａｌｆ ＦＵＬＬ", "half full"},
        {"ｶﾀｶﾅ", "カタカナ"},
        {"Straße", "strasse"},
        {"e\xcc\x81", "e"},
        {"plain ascii", "plain ascii"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(HistorySearch::normalize(QString::fromUtf8(row.text)),
                  QString::fromUtf8(row.folded))
            << row.text;
    }
    EXPECT_EQ(HistorySearch::synonyms(ItemKind::other), (QStringList{u"otro"_s, u"otros"_s}));
}

// Dates in Madrid, where a Spanish calendar's week starts on Monday.
struct BucketCase {
    const char* name;
    const char* date;
    const char* now;
    DateBucket expected;
};

class DateBuckets : public ::testing::TestWithParam<BucketCase> {};

Date madrid(const char* text) {
    QDateTime local = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    local.setTimeZone(QTimeZone("Europe/Madrid"));
    return Date::fromQDateTime(local);
}

TEST_P(DateBuckets, FallIntoTheFirstGroupTheyMeet) {
    const HistoryCalendar calendar =
        HistoryCalendar::forLocale(QLocale(u"es_ES"_s), QTimeZone("Europe/Madrid"));
    EXPECT_EQ(bucket(madrid(GetParam().date), madrid(GetParam().now), calendar),
              GetParam().expected);
}

// 2024-05-15 is a Wednesday; 2024-05-13 the Monday of its week.
INSTANTIATE_TEST_SUITE_P(
    Madrid, DateBuckets,
    ::testing::Values(BucketCase{"SameDay", "2024-05-15T00:00:00", "2024-05-15T23:59:59",
                                 DateBucket::today},
                      BucketCase{"DayBefore", "2024-05-14T23:59:59", "2024-05-15T00:00:01",
                                 DateBucket::yesterday},
                      BucketCase{"MondayOfTheWeek", "2024-05-13T08:00:00", "2024-05-15T12:00:00",
                                 DateBucket::thisWeek},
                      BucketCase{"SundayBefore", "2024-05-12T20:00:00", "2024-05-15T12:00:00",
                                 DateBucket::thisMonth},
                      BucketCase{"SundayBeforeAMonday", "2024-05-12T20:00:00",
                                 "2024-05-13T09:00:00", DateBucket::yesterday},
                      BucketCase{"SundayAcrossMonth", "2024-04-28T20:00:00", "2024-05-01T12:00:00",
                                 DateBucket::older},
                      BucketCase{"LastDayOfMonth", "2024-05-31T22:00:00", "2024-06-01T10:00:00",
                                 DateBucket::yesterday},
                      BucketCase{"TwoDaysBeforeFirstSameWeek", "2024-05-30T10:00:00",
                                 "2024-06-01T10:00:00", DateBucket::thisWeek},
                      BucketCase{"TwoDaysBeforeFirstOtherWeek", "2024-08-30T10:00:00",
                                 "2024-09-01T10:00:00", DateBucket::thisWeek},
                      BucketCase{"WeekAcrossMonthOtherMonday", "2024-07-28T10:00:00",
                                 "2024-07-30T10:00:00", DateBucket::thisMonth},
                      BucketCase{"AcrossDaylightSavingChange", "2024-03-30T23:30:00",
                                 "2024-03-31T03:30:00", DateBucket::yesterday},
                      BucketCase{"FutureDate", "2024-05-16T10:00:00", "2024-05-15T10:00:00",
                                 DateBucket::thisWeek},
                      BucketCase{"PreviousYear", "2023-05-15T10:00:00", "2024-05-15T10:00:00",
                                 DateBucket::older}),
    test::CaseName());

TEST(DateBucketTest, TitlesAreSpanish) {
    const QStringList titles{u"Hoy"_s, u"Ayer"_s, u"Esta semana"_s, u"Este mes"_s, u"Anteriores"_s};
    for (std::size_t i = 0; i < allDateBuckets.size(); ++i) {
        EXPECT_EQ(title(allDateBuckets[i]), titles[static_cast<qsizetype>(i)]);
    }
}

TEST(DateBucketTest, ASundayFirstCalendarMovesTheWeek) {
    // UTC, weeks from Sunday: on Wednesday 2024-05-15 the Sunday before is this week.
    const HistoryCalendar calendar{QTimeZone::utc(), Qt::Sunday};
    const Date now =
        Date::fromQDateTime(QDateTime(QDate(2024, 5, 15), QTime(12, 0), QTimeZone::utc()));
    EXPECT_EQ(bucket(now.addingSeconds(-3 * 86400), now, calendar), DateBucket::thisWeek);
    EXPECT_EQ(bucket(now.addingSeconds(-4 * 86400), now, calendar), DateBucket::thisMonth);
}

} // namespace
} // namespace vellomira
