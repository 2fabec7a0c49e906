#include "App/MainWindow.h"

#include "App/FeaturesPage.h"
#include "App/PageWheelGuard.h"
#include "App/SettingsPage.h"
#include "App/SymbolIcons.h"
#include "App/WelcomeView.h"
#include "App/Widgets.h"
#include "Host/Linux/DesktopCoordinates.h"
#include "Host/Linux/QtScreens.h"
#include "Host/ScreenPlacement.h"

#include <QHideEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace vellomira {

namespace {

QScrollArea* scrolling(QWidget* page) {
    auto* area = new QScrollArea;
    area->setWidget(page);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // Tab goes from the sidebar straight to the page's first control.
    area->setFocusPolicy(Qt::NoFocus);
    PageWheelGuard::install(page);
    return area;
}

} // namespace

MainWindow::MainWindow(AppModel& model, UpdateSettings& updates, BundleInfo bundle,
                       const SettingsBlocks& blocks, QWidget* parent)
    : QMainWindow(parent), model_(model), window_(model), stack_(new QStackedWidget(this)),
      welcome_(new WelcomeView(model, window_)), split_(new QSplitter(Qt::Horizontal)),
      sidebar_(new QListWidget), title_(Widgets::styledText(QString(), 1.5, true)),
      pages_(new QStackedWidget), features_(new FeaturesPage(model, window_, blocks)),
      settings_(new SettingsPage(model, updates, std::move(bundle), window_)),
      sidebarToggle_(new QAction(this)) {
    setWindowTitle(QStringLiteral("Vellomira"));
    setWindowIcon(SymbolIcons::applicationIcon());
    resize(780, 500);
    setMinimumSize(700, 420);

    sidebar_->setObjectName(QStringLiteral("sidebar"));
    sidebar_->setMinimumWidth(170);
    sidebar_->setMaximumWidth(240);
    sidebar_->setIconSize(QSize(18, 18));
    sidebar_->setFrameShape(QFrame::NoFrame);
    auto* detail = new QWidget;
    detail->setMinimumWidth(480);
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 12, 0, 0);
    title_->setObjectName(QStringLiteral("page-title"));
    title_->setContentsMargins(20, 0, 20, 0);
    detailLayout->addWidget(title_);
    featuresArea_ = scrolling(features_);
    pages_->addWidget(featuresArea_);
    pages_->addWidget(scrolling(settings_));
    detailLayout->addWidget(pages_, 1);
    split_->addWidget(sidebar_);
    split_->addWidget(detail);
    split_->setStretchFactor(1, 1);
    split_->setSizes({190, 590});
    split_->setChildrenCollapsible(false);

    stack_->addWidget(welcome_);
    stack_->addWidget(split_);
    setCentralWidget(stack_);

    toolbar_ = addToolBar(QStringLiteral("Vellomira"));
    QToolBar* toolbar = toolbar_;
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    sidebarToggle_->setObjectName(QStringLiteral("sidebar-toggle"));
    sidebarToggle_->setIcon(SymbolIcons::icon(QStringLiteral("sidebar.left")));
    toolbar->addAction(sidebarToggle_);
    connect(sidebarToggle_, &QAction::triggered, this, [this] {
        window_.toggleSidebar();
        showContent();
    });

    connect(sidebar_, &QListWidget::currentRowChanged, this, [this](int row) {
        const int modelRow = row < 0 ? -1 : sidebar_->item(row)->data(Qt::UserRole).toInt();
        window_.select(modelRow);
        // No selection is not a page: the list shows the model's page again.
        showPage();
    });
    connect(&model_, &AppModel::pageChanged, this, &MainWindow::showPage);
    connect(&model_, &AppModel::welcomeStepChanged, this, &MainWindow::showContent);
    connect(&model_, &AppModel::featureStatesChanged, this, &MainWindow::fillSidebar);
    fillSidebar();
    showContent();
}

void MainWindow::fillSidebar() {
    const QList<MainWindowModel::SidebarRow> rows = window_.sidebarRows();
    if (rows == sidebarRows_ && sidebar_->count() > 0) {
        // The same rows: clearing them would take the focus and the selection with them.
        showPage();
        return;
    }
    sidebarRows_ = rows;
    const QSignalBlocker blocker(sidebar_);
    sidebar_->clear();
    for (int i = 0; i < rows.size(); ++i) {
        const MainWindowModel::SidebarRow& row = rows[i];
        if (!row.sectionHeader.isEmpty()) {
            auto* header = new QListWidgetItem(row.sectionHeader, sidebar_);
            header->setFlags(Qt::NoItemFlags);
            // Drawn as secondary text, not in the faint colour of a disabled row.
            header->setForeground(
                sidebar_->palette().color(QPalette::Active, QPalette::PlaceholderText));
            QFont font = header->font();
            font.setBold(true);
            font.setPointSizeF(font.pointSizeF() * 0.85);
            header->setFont(font);
        }
        if (i == rows.size() - 1) {
            // The settings row sits in a section of its own, without a header.
            auto* gap = new QListWidgetItem(sidebar_);
            gap->setFlags(Qt::NoItemFlags);
            gap->setSizeHint(QSize(0, 10));
        }
        auto* item = new QListWidgetItem(SymbolIcons::icon(row.symbol), row.title, sidebar_);
        item->setData(Qt::UserRole, i);
    }
    showPage();
}

void MainWindow::showContent() {
    const bool leavesWelcome = stack_->currentWidget() == welcome_ && !window_.showsWelcome();
    stack_->setCurrentWidget(window_.showsWelcome() ? static_cast<QWidget*>(welcome_) : split_);
    if (leavesWelcome || (!window_.showsWelcome() && !split_->isAncestorOf(focusWidget()))) {
        // The onboarding's button is gone: keyboard users continue in the sidebar.
        sidebar_->setFocus();
    }
    sidebar_->setVisible(window_.isSidebarVisible());
    sidebarToggle_->setText(window_.sidebarToggleTitle());
    sidebarToggle_->setToolTip(window_.sidebarToggleTitle());
    // The onboarding has no sidebar to toggle.
    toolbar_->setVisible(!window_.showsWelcome());
}

void MainWindow::showPage() {
    const int selected = window_.selectedRow();
    {
        const QSignalBlocker blocker(sidebar_);
        for (int i = 0; i < sidebar_->count(); ++i) {
            if (sidebar_->item(i)->flags() != Qt::NoItemFlags &&
                sidebar_->item(i)->data(Qt::UserRole).toInt() == selected) {
                sidebar_->setCurrentRow(i);
            }
        }
    }
    title_->setText(model_.pageTitle());
    pages_->setCurrentIndex(model_.page().kind == AppModel::Page::Kind::settings ? 1 : 0);
}

} // namespace vellomira

namespace vellomira {

void MainWindow::revealFeature(const QString& featureID) {
    for (const FeaturePresentation& presentation : model_.catalog()) {
        if (presentation.id == featureID) {
            model_.setPage(AppModel::Page::category(presentation.category.id));
        }
    }
    QWidget* card = features_->card(featureID);
    if (card == nullptr) {
        return;
    }
    // Once the page has its new layout: before that the card has no place to scroll to.
    QMetaObject::invokeMethod(
        this,
        [this, card = QPointer<QWidget>(card)] {
            if (card) {
                features_->layout()->activate();
                featuresArea_->ensureWidgetVisible(card, 0, 0);
            }
        },
        Qt::QueuedConnection);
}

void MainWindow::showAgain() {
    if (isVisible()) {
        // Left where it is, but the screens may have changed under it since it opened: one made
        // smaller or taken away leaves it partly or wholly off the visible frame. A maximised
        // window is the window manager's to fit.
        if (!isMaximized() && !isFullScreen()) {
            place(true);
        }
        return;
    }
    if (closedFrame_) {
        setGeometry(*closedFrame_);
    }
    place(closedFrame_.has_value());
    if (closedMaximized_) {
        showMaximized();
    } else {
        show();
    }
}

void MainWindow::place(bool kept) {
    const QtScreens screens;
    DesktopRect frame = DesktopCoordinates::fromQt(QRectF(geometry()));
    // Where it was, on the screen it was on while that screen is there; else centred on the
    // main screen, as at its first showing.
    std::optional<Screens::Screen> screen =
        kept ? ScreenPlacement::screenOf(frame, screens.screens()) : std::nullopt;
    if (!screen) {
        kept = false;
        screen = screens.mainScreen();
    }
    if (!screen) {
        return;
    }
    const DesktopRect& visible = screen->visibleFrame;
    if (!kept) {
        frame.x = visible.midX() - frame.width * 0.5;
        frame.y = visible.midY() - frame.height * 0.5;
    }
    const QRect placed = DesktopCoordinates::toQt(
                             ScreenPlacement::keepInside(
                                 frame, visible, DesktopCoordinates::decorationOf(windowHandle())))
                             .toRect();
    // A window on screen is not asked to move where it already is.
    if (placed != geometry()) {
        setGeometry(placed);
    }
}

void MainWindow::hideEvent(QHideEvent* event) {
    // A spontaneous hide is the window being minimised, which keeps its place by itself.
    if (!event->spontaneous() || !isMinimized()) {
        closedFrame_ = normalGeometry();
        closedMaximized_ = isMaximized();
    }
    QMainWindow::hideEvent(event);
}

} // namespace vellomira
