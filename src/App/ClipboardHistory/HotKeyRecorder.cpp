#include "App/ClipboardHistory/HotKeyRecorder.h"

#include "App/ClipboardHistory/PanelKeyTranslation.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomira {

namespace {

bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

} // namespace

HotKeyRecorder::HotKeyRecorder(const QString& title, const QString& fallback,
                               HotKeyRecorderModel::Setter set, HotKeys* hotKeys, PanelIcons icons,
                               QWidget* parent)
    : QWidget(parent), model_(title, fallback, std::move(set), hotKeys), icons_(std::move(icons)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(title, this));
    row->addStretch(1);
    button_ = new QPushButton(this);
    button_->setAccessibleName(title);
    button_->setAccessibleDescription(HotKeyRecorderModel::hint);
    row->addWidget(button_);
    column->addLayout(row);

    messageRow_ = new QWidget(this);
    auto* line = new QHBoxLayout(messageRow_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    messageIcon_ = new QLabel(messageRow_);
    messageIcon_->setPixmap(icons_
                                .icon(QStringLiteral("exclamationmark.triangle"),
                                      palette().color(QPalette::PlaceholderText))
                                .pixmap(14, 14));
    message_ = new QLabel(messageRow_);
    message_->setWordWrap(true);
    message_->setForegroundRole(QPalette::PlaceholderText);
    line->addWidget(messageIcon_, 0, Qt::AlignTop);
    line->addWidget(message_, 1);
    column->addWidget(messageRow_);

    connect(button_, &QPushButton::clicked, this, [this] { model_.pressButton(); });
    connect(&model_, &HotKeyRecorderModel::changed, this, &HotKeyRecorder::refresh);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive) {
                    model_.stop();
                }
            });
    refresh();
}

HotKeyRecorder::~HotKeyRecorder() {
    if (capturing_) {
        qApp->removeEventFilter(this);
    }
}

QLabel* HotKeyRecorder::messageLabel() const {
    return messageRow_->isHidden() ? nullptr : message_;
}

void HotKeyRecorder::refresh() {
    button_->setText(model_.buttonTitle());
    const std::optional<QString> line = model_.messageLine();
    message_->setText(line.value_or(QString()));
    messageRow_->setVisible(line.has_value());
    // The capture lasts exactly as long as the recording.
    if (model_.isRecording() && !capturing_) {
        qApp->installEventFilter(this);
        capturing_ = true;
    } else if (!model_.isRecording() && capturing_) {
        qApp->removeEventFilter(this);
        capturing_ = false;
    }
}

bool HotKeyRecorder::eventFilter(QObject* watched, QEvent* event) {
    Q_UNUSED(watched);
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // A modifier pressed alone is no key of a combination: recording goes on.
    if (isModifierKey(key->key())) {
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Taken from every shortcut of the program while recording.
        event->accept();
        return true;
    }
    if (const std::optional<quint16> code = PanelKeyTranslation::keyCode(*key)) {
        model_.handle(*code, PanelKeyTranslation::flags(key->modifiers()));
    }
    return true;
}

void HotKeyRecorder::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_.stop();
}

} // namespace vellomira
