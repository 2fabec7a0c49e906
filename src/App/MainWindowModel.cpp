#include "App/MainWindowModel.h"

namespace vellomira {

MainWindowModel::WelcomeContent MainWindowModel::welcome() const {
    WelcomeContent content;
    switch (model_.welcomeStep()) {
    case AppModel::WelcomeStep::welcome:
        content.title = QStringLiteral("Bienvenido a Vellomira");
        content.body = QStringLiteral("Pequeños ajustes. Un ordenador más cómodo.");
        content.notes = {{QStringLiteral("Activa solo los ajustes que quieras usar. Puedes "
                                         "desactivarlos cuando quieras desde esta ventana."),
                          QString()}};
        content.showsAppIcon = true;
        content.primaryTitle = QStringLiteral("Empezar");
        break;
    case AppModel::WelcomeStep::finish:
    case AppModel::WelcomeStep::completed:
        content.title = QStringLiteral("Elige tus vellomiras");
        content.body = QStringLiteral("Activa lo que necesites. Las opciones están desactivadas "
                                      "hasta que tú las actives.");
        content.notes = {
            {QStringLiteral("Las utilidades que manejan otras ventanas necesitan una sesión X11; "
                            "en otra sesión, te diremos cuáles no están disponibles."),
             QStringLiteral("lock.shield")},
            {QStringLiteral("Puedes cerrar esta ventana. Vellomira seguirá funcionando en la "
                            "bandeja del sistema."),
             QStringLiteral("menubar.rectangle")},
        };
        content.showsBack = true;
        content.primaryTitle = QStringLiteral("Ver mis vellomiras");
        break;
    }
    return content;
}

void MainWindowModel::pressPrimary() {
    switch (model_.welcomeStep()) {
    case AppModel::WelcomeStep::welcome:
        model_.setWelcomeStep(AppModel::WelcomeStep::finish);
        break;
    case AppModel::WelcomeStep::finish:
        // The flag first: a window closed right after still opens on the split view next time.
        model_.preferences().setHasCompletedOnboarding(true);
        model_.setWelcomeStep(AppModel::WelcomeStep::completed);
        break;
    case AppModel::WelcomeStep::completed:
        break;
    }
}

void MainWindowModel::pressBack() {
    model_.setWelcomeStep(AppModel::WelcomeStep::welcome);
}

QList<MainWindowModel::SidebarRow> MainWindowModel::sidebarRows() const {
    QList<SidebarRow> rows{{QStringLiteral("Todas las utilidades"),
                            QStringLiteral("square.grid.2x2"), AppModel::Page::features(),
                            QString()}};
    QString header = QStringLiteral("Categorías");
    for (const FeatureCategory& category : model_.categories()) {
        rows.append({category.title, category.symbol, AppModel::Page::category(category.id),
                     std::exchange(header, QString())});
    }
    rows.append({QStringLiteral("Ajustes"), QStringLiteral("gearshape"), AppModel::Page::settings(),
                 QString()});
    return rows;
}

int MainWindowModel::selectedRow() const {
    const QList<SidebarRow> rows = sidebarRows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].page == model_.page()) {
            return i;
        }
    }
    return -1;
}

void MainWindowModel::select(int row) {
    const QList<SidebarRow> rows = sidebarRows();
    if (row < 0 || row >= rows.size()) {
        return;
    }
    model_.setPage(rows[row].page);
}

QString MainWindowModel::sidebarToggleTitle() const {
    return sidebarVisible_ ? QStringLiteral("Ocultar barra lateral")
                           : QStringLiteral("Mostrar barra lateral");
}

} // namespace vellomira
