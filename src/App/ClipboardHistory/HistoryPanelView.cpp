#include "App/ClipboardHistory/HistoryPanelView.h"

#include "App/ClipboardHistory/HistoryGridView.h"
#include "App/ClipboardHistory/HistoryPanelModel.h"
#include "App/ClipboardHistory/HistorySearchField.h"
#include "App/ClipboardHistory/HistorySidebarView.h"

#include <QActionGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace vellomira {

namespace {

QFrame* divider(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QToolButton* toolButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(16, 16));
    return button;
}

} // namespace

HistoryPanelView::HistoryPanelView(HistoryPanelModel& model, TileImages& images, PanelIcons icons,
                                   QWidget* parent)
    : QWidget(parent), model_(model), view_(model, model.feature()), images_(images),
      icons_(std::move(icons)) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(makeToolbar());
    layout_->addWidget(divider(Qt::Horizontal, this));

    auto* middle = new QWidget(this);
    auto* columns = new QHBoxLayout(middle);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    sidebar_ = new HistorySidebarView(model_, images_, icons_, middle);
    sidebarDivider_ = divider(Qt::Vertical, middle);
    columns->addWidget(sidebar_);
    columns->addWidget(sidebarDivider_);

    body_ = new QStackedWidget(middle);
    grid_ = new HistoryGridView(model_, images_, icons_, body_);
    empty_ = new QWidget(body_);
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->setContentsMargins(24, 24, 24, 24);
    emptyLayout->setSpacing(8);
    emptyLayout->addStretch(1);
    emptySymbol_ = new QLabel(empty_);
    emptySymbol_->setAlignment(Qt::AlignCenter);
    emptyTitle_ = new QLabel(empty_);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    QFont headline = emptyTitle_->font();
    headline.setBold(true);
    emptyTitle_->setFont(headline);
    emptyMessage_ = new QLabel(empty_);
    emptyMessage_->setAlignment(Qt::AlignCenter);
    emptyMessage_->setWordWrap(true);
    emptyMessage_->setForegroundRole(QPalette::PlaceholderText);
    emptyLayout->addWidget(emptySymbol_);
    emptyLayout->addWidget(emptyTitle_);
    emptyLayout->addWidget(emptyMessage_);
    emptyLayout->addStretch(1);
    body_->addWidget(grid_);
    body_->addWidget(empty_);
    columns->addWidget(body_, 1);
    layout_->addWidget(middle, 1);

    // The status area stays, hidden while it has no row: announcements are read from it.
    statusArea_ = new QWidget(this);
    statusArea_->setAccessibleName(QStringLiteral("Estado"));
    auto* status = new QVBoxLayout(statusArea_);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(0);
    status->addWidget(divider(Qt::Horizontal, statusArea_));
    statusBox_ = new QWidget(statusArea_);
    statusBox_->setAutoFillBackground(true);
    statusBox_->setBackgroundRole(QPalette::Base);
    auto* box = new QVBoxLayout(statusBox_);
    box->setContentsMargins(0, 0, 0, 0);
    status->addWidget(statusBox_);
    layout_->addWidget(statusArea_);

    for (const auto signal : {&HistoryPanelModel::contentChanged, &HistoryPanelModel::queryChanged,
                              &HistoryPanelModel::sectionChanged}) {
        connect(&model_, signal, this, &HistoryPanelView::refreshBody);
    }
    connect(&model_, &HistoryPanelModel::showSidebarChanged, this,
            &HistoryPanelView::refreshToolbar);
    connect(&model_, &HistoryPanelModel::messageChanged, this, &HistoryPanelView::refreshStatus);
    ClipboardPanelFeature& feature = model_.feature();
    connect(&feature, &ClipboardPanelFeature::settingsChanged, this, [this] {
        refreshToolbar();
        refreshBody();
        refreshStatus();
    });
    // The empty history and a hot-key problem name the panel's hot key.
    connect(&feature, &ClipboardPanelFeature::keyLabelsChanged, this, [this] {
        refreshBody();
        refreshStatus();
    });
    for (const auto signal :
         {&ClipboardPanelFeature::pausedChanged, &ClipboardPanelFeature::hotKeyStatusChanged,
          &ClipboardPanelFeature::privateItemsAvailableChanged}) {
        connect(&feature, signal, this, &HistoryPanelView::refreshStatus);
    }
    refreshToolbar();
    refreshBody();
    refreshStatus();
}

QWidget* HistoryPanelView::makeToolbar() {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(40);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);

    sidebarButton_ = toolButton(bar);
    sidebarButton_->setIcon(icons_.icon(QStringLiteral("sidebar.left")));
    connect(sidebarButton_, &QToolButton::clicked, this, [this] { view_.toggleSidebar(); });
    row->addWidget(sidebarButton_);

    search_ = new HistorySearchField(model_, bar);
    search_->setFixedHeight(24);
    row->addWidget(search_, 1);

    keepOnTopButton_ = toolButton(bar);
    keepOnTopButton_->setCheckable(true);
    keepOnTopButton_->setToolTip(HistoryPanelViewModel::keepOnTopHelp);
    keepOnTopButton_->setAccessibleName(HistoryPanelViewModel::keepOnTopTitle);
    connect(keepOnTopButton_, &QToolButton::clicked, this, [this] { view_.toggleKeepOnTop(); });
    row->addWidget(keepOnTopButton_);

    viewOptions_ = toolButton(bar);
    viewOptions_->setIcon(icons_.icon(QStringLiteral("slider.horizontal.3")));
    viewOptions_->setToolTip(HistoryPanelViewModel::viewOptionsTitle);
    viewOptions_->setAccessibleName(HistoryPanelViewModel::viewOptionsTitle);
    viewOptions_->setPopupMode(QToolButton::InstantPopup);
    viewOptions_->setStyleSheet(
        QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    viewOptions_->setMenu(makeViewOptions());
    row->addWidget(viewOptions_);
    return bar;
}

QMenu* HistoryPanelView::makeViewOptions() {
    auto* menu = new QMenu(this);
    // Built when it opens, from the settings of that moment.
    connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
        menu->clear();
        menu->addSection(HistoryPanelViewModel::tileSizeTitle);
        auto* sizes = new QActionGroup(menu);
        for (const HistoryPanelViewModel::TileSizeChoice& choice :
             HistoryPanelViewModel::tileSizeChoices()) {
            QAction* action = menu->addAction(choice.title);
            action->setCheckable(true);
            action->setChecked(view_.tileSize() == choice.size);
            sizes->addAction(action);
            connect(action, &QAction::triggered, this,
                    [this, size = choice.size] { view_.setTileSize(size); });
        }
        menu->addSeparator();
        QAction* info = menu->addAction(HistoryPanelViewModel::alwaysShowInfoTitle);
        info->setCheckable(true);
        info->setChecked(view_.alwaysShowInfo());
        connect(info, &QAction::toggled, this, [this](bool on) { view_.setAlwaysShowInfo(on); });
        QAction* top = menu->addAction(HistoryPanelViewModel::keepOnTopHelp);
        top->setCheckable(true);
        top->setChecked(view_.keepOnTop());
        connect(top, &QAction::toggled, this, [this](bool on) { view_.setKeepOnTop(on); });
    });
    return menu;
}

void HistoryPanelView::refreshToolbar() {
    sidebarButton_->setToolTip(view_.sidebarButtonHelp());
    sidebarButton_->setAccessibleName(view_.sidebarButtonLabel());
    keepOnTopButton_->setIcon(icons_.icon(view_.keepOnTopSymbol()));
    keepOnTopButton_->setChecked(view_.keepOnTop());
    sidebar_->setVisible(model_.showSidebar());
    sidebarDivider_->setVisible(model_.showSidebar());
}

void HistoryPanelView::refreshBody() {
    if (!model_.visible().isEmpty()) {
        body_->setCurrentWidget(grid_);
        return;
    }
    const HistoryPanelViewModel::EmptyState state = view_.emptyState();
    emptySymbol_->setPixmap(
        icons_.icon(state.symbol, palette().color(QPalette::PlaceholderText)).pixmap(34, 34));
    emptyTitle_->setText(state.title);
    emptyMessage_->setText(state.message);
    empty_->setAccessibleName(state.title + QLatin1Char(' ') + state.message);
    body_->setCurrentWidget(empty_);
}

void HistoryPanelView::refreshStatus() {
    if (statusRows_ != nullptr) {
        statusBox_->layout()->removeWidget(statusRows_);
        statusRows_->hide();
        // Later: the row being replaced may hold the button whose click led here.
        statusRows_->deleteLater();
        statusRows_ = nullptr;
        messageLabel_ = nullptr;
    }
    const QList<HistoryPanelViewModel::StatusRow> rows = view_.statusRows();
    statusArea_->setVisible(!rows.isEmpty());
    if (rows.isEmpty()) {
        return;
    }
    statusRows_ = new QWidget(statusBox_);
    auto* column = new QVBoxLayout(statusRows_);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(4);
    for (const HistoryPanelViewModel::StatusRow& row : rows) {
        auto* line = new QHBoxLayout();
        line->setSpacing(6);
        auto* symbol = new QLabel(statusRows_);
        symbol->setPixmap(icons_.icon(row.symbol).pixmap(16, 16));
        line->addWidget(symbol, 0, Qt::AlignTop);
        auto* text = new QLabel(row.text, statusRows_);
        text->setWordWrap(true);
        line->addWidget(text, 1);
        if (row.kind == HistoryPanelViewModel::StatusRow::Kind::message) {
            messageLabel_ = text;
        }
        if (row.button) {
            auto* button = new QPushButton(*row.button, statusRows_);
            button->setFocusPolicy(Qt::NoFocus);
            switch (row.kind) {
            case HistoryPanelViewModel::StatusRow::Kind::paused:
                connect(button, &QPushButton::clicked, this, [this] { view_.resume(); });
                break;
            case HistoryPanelViewModel::StatusRow::Kind::message:
                connect(button, &QPushButton::clicked, this,
                        [this] { view_.grantAccessibility(); });
                break;
            case HistoryPanelViewModel::StatusRow::Kind::hotKey:
                connect(button, &QPushButton::clicked, this, [this] { view_.openSettings(); });
                break;
            case HistoryPanelViewModel::StatusRow::Kind::keychain:
                break;
            }
            line->addWidget(button, 0, Qt::AlignVCenter);
        }
        column->addLayout(line);
    }
    statusBox_->layout()->addWidget(statusRows_);
}

} // namespace vellomira
