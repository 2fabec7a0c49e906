#include "App/ClipboardHistory/HistorySidebarView.h"

#include "App/ClipboardHistory/HistoryPanelModel.h"
#include "App/ClipboardHistory/ListNameField.h"
#include "App/ClipboardHistory/SidebarListRow.h"
#include "App/ClipboardHistory/TileImages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellomira {

namespace {

using Row = HistorySidebarModel::Row;

// What makes two rows the same widget: everything but their selection.
QString signatureOf(const Row& row) {
    return QString::number(int(row.kind)) + QLatin1Char('|') + row.title + QLatin1Char('|') +
           row.listID.toString() + QLatin1Char('|') + row.iconKey + QLatin1Char('|') +
           (row.icon ? QStringLiteral("i") : QString());
}

QLabel* header(const QString& title, QWidget* parent) {
    auto* label = new QLabel(title, parent);
    QFont font = label->font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setContentsMargins(8, 10, 8, 0);
    // Read as a heading by assistive technologies.
    label->setAccessibleDescription(QStringLiteral("heading"));
    return label;
}

} // namespace

HistorySidebarView::HistorySidebarView(HistoryPanelModel& model, TileImages& images,
                                       PanelIcons icons, QWidget* parent)
    : QScrollArea(parent), model_(model), sidebar_(model), images_(images),
      icons_(std::move(icons)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedWidth(190);
    content_ = new QWidget(this);
    content_->setAutoFillBackground(false);
    rows_ = new QVBoxLayout(content_);
    rows_->setContentsMargins(8, 8, 8, 8);
    rows_->setSpacing(2);
    rows_->addStretch(1);
    setWidget(content_);

    for (const auto signal :
         {&HistoryPanelModel::contentChanged, &HistoryPanelModel::sectionChanged,
          &HistoryPanelModel::editingListChanged}) {
        connect(&model_, signal, this, &HistorySidebarView::scheduleRefresh);
    }
    connect(&model_.feature(), &ClipboardPanelFeature::storeChanged, this,
            &HistorySidebarView::scheduleRefresh);
    connect(&images_, &TileImages::imageReady, this, &HistorySidebarView::scheduleRefresh);
    refresh();
}

void HistorySidebarView::scheduleRefresh() {
    // Once per turn of the event loop, after the change that asked for it is complete: a row
    // whose own event renamed a list is never rebuilt while it is still handling it.
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshPending_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

QList<QWidget*> HistorySidebarView::rowWidgets() const {
    return rowWidgets_;
}

void HistorySidebarView::refresh() {
    const QList<Row> rows = sidebar_.rows();
    QStringList signature;
    for (const Row& row : rows) {
        signature.append(signatureOf(row));
    }
    if (signature != signature_) {
        signature_ = signature;
        rebuild(rows);
    }
    for (qsizetype i = 0; i < rows.size() && i < rowWidgets_.size(); ++i) {
        if (auto* button = qobject_cast<SidebarButton*>(rowWidgets_[i])) {
            button->setSelected(rows[i].isSelected);
            if (rows[i].icon) {
                button->setIcon(images_.image(rows[i].iconKey, *rows[i].icon,
                                              QSize(28, 28) * devicePixelRatioF(),
                                              TileImages::Scaling::fit));
            }
        }
    }
}

void HistorySidebarView::rebuild(const QList<Row>& rows) {
    for (QWidget* widget : std::as_const(rowWidgets_)) {
        rows_->removeWidget(widget);
        widget->hide();
        // Later: the row being replaced may be the one whose event led here.
        widget->deleteLater();
    }
    rowWidgets_.clear();
    for (const Row& row : rows) {
        QWidget* widget = makeRow(row);
        rows_->insertWidget(rows_->count() - 1, widget);
        rowWidgets_.append(widget);
    }
}

QWidget* HistorySidebarView::makeRow(const Row& row) {
    switch (row.kind) {
    case Row::Kind::header:
        return header(row.title, content_);
    case Row::Kind::listsHeader: {
        auto* box = new QWidget(content_);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(header(row.title, box));
        layout->addStretch(1);
        auto* add = new QToolButton(box);
        add->setAutoRaise(true);
        add->setIcon(icons_.icon(QStringLiteral("plus")));
        add->setToolTip(HistorySidebarModel::newListHelp);
        add->setAccessibleName(HistorySidebarModel::newListTitle);
        add->setFocusPolicy(Qt::NoFocus);
        connect(add, &QToolButton::clicked, this, [this] { sidebar_.newList(); });
        layout->addWidget(add, 0, Qt::AlignBottom);
        return box;
    }
    case Row::Kind::listEditor:
        return new ListNameField(model_, row.listID, content_);
    case Row::Kind::list: {
        auto* button = new SidebarListRow(sidebar_, row.listID, row.title, icons_, content_);
        connect(button, &QAbstractButton::clicked, this, [this, row] { sidebar_.choose(row); });
        return button;
    }
    case Row::Kind::section:
        break;
    }
    auto* button = new SidebarButton(row.title, row.symbol.value_or(QString()), icons_, content_);
    connect(button, &QAbstractButton::clicked, this, [this, row] { sidebar_.choose(row); });
    return button;
}

} // namespace vellomira
