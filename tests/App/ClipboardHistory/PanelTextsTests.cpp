#include "App/ClipboardHistory/ClipboardPresentation.h"
#include "App/ClipboardHistory/ClipboardSettingsModel.h"
#include "App/ClipboardHistory/ClipboardStrings.h"
#include "App/ClipboardHistory/HistoryFormat.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

TEST(PanelTextsTest, EveryKindHasItsTitleAndSymbol) {
    struct Row {
        ItemKind kind;
        QString title;
        QString symbol;
    };
    const Row rows[] = {
        {ItemKind::text, u"Texto"_s, u"text.alignleft"_s},
        {ItemKind::richText, u"Texto con formato"_s, u"text.alignleft"_s},
        {ItemKind::link, u"Enlace"_s, u"link"_s},
        {ItemKind::email, u"Correo"_s, u"envelope"_s},
        {ItemKind::color, u"Color"_s, u"paintpalette"_s},
        {ItemKind::code, u"Código"_s, u"chevron.left.forwardslash.chevron.right"_s},
        {ItemKind::table, u"Tabla"_s, u"tablecells"_s},
        {ItemKind::image, u"Imagen"_s, u"photo"_s},
        {ItemKind::screenshot, u"Captura de pantalla"_s, u"camera.viewfinder"_s},
        {ItemKind::file, u"Archivo"_s, u"doc"_s},
        {ItemKind::files, u"Archivos"_s, u"doc.on.doc"_s},
        {ItemKind::folder, u"Carpeta"_s, u"folder"_s},
        {ItemKind::audio, u"Audio"_s, u"waveform"_s},
        {ItemKind::video, u"Video"_s, u"film"_s},
        {ItemKind::calendarEvent, u"Evento de calendario"_s, u"calendar"_s},
        {ItemKind::appContent, u"Contenido de otra app"_s, u"shippingbox"_s},
        {ItemKind::other, u"Otro"_s, u"questionmark.square.dashed"_s},
    };
    ASSERT_EQ(std::size(rows), allItemKinds.size());
    for (const Row& row : rows) {
        EXPECT_EQ(ClipboardPresentation::title(row.kind), row.title);
        EXPECT_EQ(ClipboardPresentation::symbol(row.kind), row.symbol);
    }
}

TEST(PanelTextsTest, CountsAndTheEmptyHistoryHint) {
    EXPECT_EQ(ClipboardStrings::count(20), u"20 elementos"_s);
    EXPECT_EQ(ClipboardStrings::count(999), u"999 elementos"_s);
    EXPECT_EQ(ClipboardStrings::count(1000), u"1.000 elementos"_s);
    EXPECT_EQ(ClipboardStrings::count(10000), u"10.000 elementos"_s);
    EXPECT_EQ(
        ClipboardStrings::emptyHistory(std::nullopt),
        u"Copia algo con Ctrl+C y aparecerá aquí. Abre este panel desde el icono de la bandeja "
        u"del sistema."_s);
    EXPECT_EQ(
        ClipboardStrings::emptyHistory(u"Super+Alt+V"_s),
        u"Copia algo con Ctrl+C y aparecerá aquí. Pulsa Super+Alt+V para abrir este panel desde "
        u"cualquier app."_s);
}

TEST(PanelTextsTest, InformationByDetail) {
    const auto info = [](ItemDetail detail, bool isPrivate = false) {
        ClipboardItem item;
        item.detail = detail;
        item.isPrivate = isPrivate;
        return HistoryFormat::info(item);
    };
    EXPECT_EQ(info(ItemDetail::lines(1)), u"1 línea"_s);
    EXPECT_EQ(info(ItemDetail::lines(12)), u"12 líneas"_s);
    EXPECT_EQ(info(ItemDetail::pixels(1920, 1080)), u"1920×1080 px"_s);
    EXPECT_EQ(info(ItemDetail::fileCount(1)), u"1 archivo"_s);
    EXPECT_EQ(info(ItemDetail::fileCount(1234)), u"1234 archivos"_s);
    EXPECT_EQ(info(ItemDetail::table(3, 4)), u"3×4"_s);
    EXPECT_EQ(info(ItemDetail::events(1)), u"1 evento"_s);
    EXPECT_EQ(info(ItemDetail::events(2)), u"2 eventos"_s);
    EXPECT_EQ(info(ItemDetail::color(ColorValue{1, 0, 0, 1})), std::nullopt);
    EXPECT_EQ(info(ItemDetail::none()), std::nullopt);
    EXPECT_EQ(info(ItemDetail::lines(3), true), std::nullopt);
}

TEST(PanelTextsTest, RelativeTimesInShortSpanishUnits) {
    const QTimeZone utc = QTimeZone::utc();
    const Date now = Date::fromQDateTime(QDateTime(QDate(2026, 3, 15), QTime(12, 0), utc));
    const auto ago = [&](double seconds) {
        return HistoryFormat::lastUsed(now.addingSeconds(-seconds), now, utc);
    };
    EXPECT_EQ(ago(0), u"ahora"_s);
    EXPECT_EQ(ago(59.9), u"ahora"_s);
    // A date ahead of the clock is "now" too.
    EXPECT_EQ(ago(-3600), u"ahora"_s);
    EXPECT_EQ(ago(60), u"hace 1 min"_s);
    EXPECT_EQ(ago(3 * 3600 + 120), u"hace 3 h"_s);
    EXPECT_EQ(ago(2 * 86400), u"hace 2 d"_s);
    EXPECT_EQ(ago(15 * 86400), u"hace 2 sem."_s);
    EXPECT_EQ(ago(45 * 86400), u"hace 1 m"_s);
    EXPECT_EQ(ago(800 * 86400), u"hace 2 a"_s);
    EXPECT_EQ(HistoryFormat::relative(now.addingSeconds(7200), now, utc), u"dentro de 2 h"_s);
}

TEST(PanelTextsTest, LimitAndResetLabels) {
    QStringList limits;
    for (const auto& choice : ClipboardSettingsModel::limitChoices()) {
        limits.append(choice.label);
    }
    EXPECT_EQ(limits,
              (QStringList{u"20 elementos"_s, u"50 elementos"_s, u"100 elementos"_s,
                           u"200 elementos"_s, u"500 elementos"_s, u"1.000 elementos"_s,
                           u"5.000 elementos"_s, u"10.000 elementos"_s, u"1 día"_s, u"1 semana"_s,
                           u"1 mes"_s, u"3 meses"_s, u"6 meses"_s, u"1 año"_s}));
    EXPECT_EQ(ClipboardSettingsModel::limitLabel(HistoryLimit::days(14)), u"14 días"_s);

    QStringList resets;
    for (const auto& choice : ClipboardSettingsModel::resetChoices()) {
        resets.append(choice.label);
    }
    EXPECT_EQ(resets, (QStringList{u"Nunca"_s, u"Siempre"_s, u"1 minuto"_s, u"5 minutos"_s,
                                   u"15 minutos"_s, u"60 minutos"_s}));
}

} // namespace
} // namespace vellomira
