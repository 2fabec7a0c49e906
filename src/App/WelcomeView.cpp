#include "App/WelcomeView.h"

#include "App/SymbolIcons.h"
#include "App/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace vellomira {

WelcomeView::WelcomeView(AppModel& model, MainWindowModel& window, QWidget* parent)
    : QWidget(parent), window_(window) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&model, &AppModel::welcomeStepChanged, this, &WelcomeView::rebuild);
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this] { window_.pressPrimary(); });
    }
    rebuild();
}

void WelcomeView::rebuild() {
    if (content_ != nullptr) {
        content_->hide();
        content_->deleteLater();
    }
    const MainWindowModel::WelcomeContent welcome = window_.welcome();
    content_ = new QWidget(this);
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(20);
    layout->addStretch(1);
    if (welcome.showsAppIcon) {
        auto* icon = new QLabel(content_);
        icon->setPixmap(SymbolIcons::applicationIcon().pixmap(64, 64));
        icon->setFixedSize(64, 64);
        layout->addWidget(icon);
    }
    auto* heading = new QVBoxLayout;
    heading->setSpacing(8);
    QLabel* title = Widgets::styledText(welcome.title, 1.9, true, content_);
    title->setObjectName(QStringLiteral("title"));
    title->setAccessibleDescription(QStringLiteral("header"));
    heading->addWidget(title);
    heading->addWidget(Widgets::text(welcome.body, true, content_));
    layout->addLayout(heading);
    for (const auto& [text, symbol] : welcome.notes) {
        if (symbol.isEmpty()) {
            layout->addWidget(Widgets::text(text, true, content_));
        } else {
            layout->addWidget(Widgets::label(symbol, text, false, content_));
        }
    }
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    if (welcome.showsBack) {
        auto* back = new QPushButton(QStringLiteral("Atrás"), content_);
        back->setObjectName(QStringLiteral("back"));
        connect(back, &QPushButton::clicked, this, [this] { window_.pressBack(); });
        buttons->addWidget(back);
    }
    buttons->addStretch(1);
    auto* primary = new QPushButton(welcome.primaryTitle, content_);
    primary->setObjectName(QStringLiteral("primary"));
    primary->setDefault(true);
    connect(primary, &QPushButton::clicked, this, [this] { window_.pressPrimary(); });
    buttons->addWidget(primary);
    layout->addLayout(buttons);
    static_cast<QVBoxLayout*>(this->layout())->addWidget(content_);
}

} // namespace vellomira
