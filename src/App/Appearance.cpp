#include "App/Appearance.h"

#include "App/ClipboardHistory/TextContrast.h"
#include "App/SymbolIcons.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vellomira {

namespace {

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
    return TextContrast::ratio(a, b);
}

QPalette Appearance::readable(QPalette palette) {
    // Disabled text is meant to read as disabled: only the groups a user reads are changed.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        // Styles often give it as the main text, half transparent: what shows is that over the
        // background.
        palette.setColor(group, QPalette::PlaceholderText,
                         TextContrast::readable(palette.color(group, QPalette::PlaceholderText),
                                                palette.color(group, QPalette::WindowText),
                                                {palette.color(group, QPalette::Window),
                                                 palette.color(group, QPalette::Base)},
                                                secondaryContrast));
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
