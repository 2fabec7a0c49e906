#include "App/Appearance.h"

#include "App/SymbolIcons.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <algorithm>
#include <cmath>

namespace vellomira {

namespace {

double channel(double value) {
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

QColor mixed(const QColor& from, const QColor& to, double amount) {
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * amount),
                            float(a.greenF() + (b.greenF() - a.greenF()) * amount),
                            float(a.blueF() + (b.blueF() - a.blueF()) * amount), 1.0f);
}

// Qt's Spanish translations, but for the names of keys in shortcuts, which they write as
// "Control+Q": every combination the program writes reads "Ctrl+Q", the desktop's way, and the
// menus' shortcuts read the same.
class QtTranslations final : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool loadSpanish() {
        return qt_.load(QStringLiteral("qtbase_es"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        if (qstrcmp(context, "QShortcut") == 0) {
            return {};
        }
        return qt_.translate(context, sourceText, disambiguation, n);
    }

    bool isEmpty() const override { return qt_.isEmpty(); }

private:
    QTranslator qt_;
};

} // namespace

double Appearance::contrast(const QColor& a, const QColor& b) {
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QPalette Appearance::readable(QPalette palette) {
    // Disabled text is meant to read as disabled: only the groups a user reads are changed.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor window = palette.color(group, QPalette::Window);
        const QColor base = palette.color(group, QPalette::Base);
        const QColor text = palette.color(group, QPalette::WindowText);
        // Styles often give it as the main text, half transparent: what shows is that over the
        // background.
        const QColor given = palette.color(group, QPalette::PlaceholderText);
        const QColor secondary = mixed(window, given, given.alphaF());
        const auto reads = [&](const QColor& color) {
            return std::min(contrast(color, window), contrast(color, base)) >= secondaryContrast;
        };
        if (contrast(secondary, window) >= secondaryContrast &&
            contrast(mixed(base, given, given.alphaF()), base) >= secondaryContrast) {
            continue;
        }
        // The least change that reads: the colour stays as muted as the guidelines allow.
        QColor chosen = text;
        for (int step = 1; step <= 40; ++step) {
            const QColor candidate = mixed(secondary, text, step / 40.0);
            if (reads(candidate)) {
                chosen = candidate;
                break;
            }
        }
        palette.setColor(group, QPalette::PlaceholderText, chosen);
    }
    return palette;
}

void Appearance::apply(QApplication& application) {
    QApplication::setApplicationName(QStringLiteral("Vellomira"));
    QApplication::setDesktopFileName(QStringLiteral("app.vellomira"));
    QApplication::setWindowIcon(SymbolIcons::applicationIcon());
    QApplication::setPalette(readable(QApplication::palette()));
    // Every text of the program is Spanish, whatever the session's language: so are the
    // buttons Qt draws itself ("Aceptar", "Cancelar").
    auto* translator = new QtTranslations(&application);
    if (translator->loadSpanish()) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

} // namespace vellomira
