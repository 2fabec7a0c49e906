#include "App/ClipboardHistory/PreviewWindow.h"

#include "Host/Linux/DesktopCoordinates.h"
#include "Host/Linux/QtScreens.h"
#include "Host/Linux/RegularFile.h"
#include "Host/ScreenPlacement.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vellomira {

const QString PreviewWindow::title = QStringLiteral("Vista previa");

PreviewWindow::PreviewWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(title);
    resize(640, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pages_ = new QStackedWidget(this);
    picture_ = new QLabel(pages_);
    picture_->setAlignment(Qt::AlignCenter);
    text_ = new QPlainTextEdit(pages_);
    text_->setReadOnly(true);
    text_->setFocusPolicy(Qt::NoFocus);
    file_ = new QLabel(pages_);
    file_->setAlignment(Qt::AlignCenter);
    file_->setWordWrap(true);
    pages_->addWidget(picture_);
    pages_->addWidget(text_);
    pages_->addWidget(file_);
    layout->addWidget(pages_, 1);

    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(8, 4, 8, 4);
    previous_ = new QToolButton(this);
    previous_->setArrowType(Qt::LeftArrow);
    previous_->setAccessibleName(QStringLiteral("Anterior"));
    next_ = new QToolButton(this);
    next_->setArrowType(Qt::RightArrow);
    next_->setAccessibleName(QStringLiteral("Siguiente"));
    position_ = new QLabel(this);
    bar->addWidget(previous_);
    bar->addWidget(position_, 1, Qt::AlignCenter);
    bar->addWidget(next_);
    layout->addLayout(bar);
    // The keys are the window's: a button with the keyboard would take Space as a click and the
    // arrows as moves between the buttons.
    previous_->setFocusPolicy(Qt::NoFocus);
    next_->setFocusPolicy(Qt::NoFocus);
    connect(previous_, &QToolButton::clicked, this, [this] { showFile(current_ - 1); });
    connect(next_, &QToolButton::clicked, this, [this] { showFile(current_ + 1); });
}

bool PreviewWindow::isVisible() const {
    return QWidget::isVisible();
}

void PreviewWindow::show(const PreviewFiles& files, std::function<void()> onEnded,
                         const Placement& placement) {
    files_ = files;
    onEnded_ = std::move(onEnded);
    showFile(0);
    if (placement.beside) {
        place(*placement.beside);
    }
    QWidget::show();
    raise();
    activateWindow();
}

void PreviewWindow::update(const PreviewFiles& files, qsizetype grownAt, qsizetype grownBy) {
    files_ = files;
    showFile(current_ >= grownAt ? int(current_ + grownBy) : current_);
}

void PreviewWindow::close() {
    if (QWidget::isVisible()) {
        hide();
    }
}

void PreviewWindow::showFile(int index) {
    if (files_.isEmpty()) {
        return;
    }
    current_ = std::clamp(index, 0, int(files_.size()) - 1);
    // A long list is made a URL one file at a time, as it shows.
    const QString path = files_.at(current_).toLocalFile();
    previous_->setEnabled(current_ > 0);
    next_->setEnabled(current_ + 1 < files_.size());
    position_->setText(QStringLiteral("%1 de %2").arg(current_ + 1).arg(files_.size()));
    position_->setVisible(files_.size() > 1);
    previous_->setVisible(files_.size() > 1);
    next_->setVisible(files_.size() > 1);
    // Entries that are not files are previewed from a temporary file with a made-up name: the
    // title is the entry's own.
    const QString entryTitle = files_.title(current_);
    setWindowTitle(entryTitle.isEmpty() ? QFileInfo(path).fileName() : entryTitle);

    // Only a regular file is read: a copied list of files may name a pipe, whose open would
    // wait for a writer for good, or a device that never ends. Those show by their name.
    if (const std::unique_ptr<QFile> file = RegularFile::open(path)) {
        QImageReader reader(file.get());
        reader.setAutoTransform(true);
        if (reader.canRead()) {
            const QImage image = reader.read();
            if (!image.isNull()) {
                const QSize room = pages_->size().isEmpty() ? QSize(640, 440) : pages_->size();
                picture_->setPixmap(QPixmap::fromImage(
                    image.size().width() > room.width() || image.size().height() > room.height()
                        ? image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        : image));
                pages_->setCurrentWidget(picture_);
                return;
            }
        }
        if (file->seek(0) && QMimeDatabase()
                                 .mimeTypeForFileNameAndData(path, file.get())
                                 .inherits(QStringLiteral("text/plain"))) {
            if (file->seek(0)) {
                text_->setPlainText(QString::fromUtf8(file->read(textLimit)));
                pages_->setCurrentWidget(text_);
                return;
            }
        }
    }
    const QFileInfo info(path);
    file_->setText(info.fileName() + QLatin1Char('\n') + info.absolutePath());
    pages_->setCurrentWidget(file_);
}

void PreviewWindow::place(const DesktopRect& beside) {
    const QtScreens screens;
    std::optional<Screens::Screen> screen = ScreenPlacement::screenOf(beside, screens.screens());
    if (!screen) {
        screen = screens.mainScreen();
    }
    if (!screen) {
        return;
    }
    const DesktopRect& area = screen->visibleFrame;
    const ScreenPlacement::Decoration decoration = DesktopCoordinates::decorationOf(windowHandle());
    constexpr double gap = 12;
    const double width = this->width();
    const double height = this->height();
    // The side with more room, so that the preview covers as little of the panel as it can.
    const bool right = area.x + area.width - (beside.x + beside.width) >= beside.x - area.x;
    const double x = right ? beside.x + beside.width + gap + decoration.left
                           : beside.x - gap - decoration.right - width;
    // Level with the panel's top.
    const DesktopRect frame = ScreenPlacement::keepInside(
        DesktopRect{x, beside.y + beside.height - height, width, height}, area, decoration);
    setGeometry(DesktopCoordinates::toQt(frame).toRect());
}

QString PreviewWindow::shownKind() const {
    if (pages_->currentWidget() == picture_) {
        return QStringLiteral("image");
    }
    return pages_->currentWidget() == text_ ? QStringLiteral("text") : QStringLiteral("file");
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Left:
        showFile(current_ - 1);
        return;
    case Qt::Key_Right:
        showFile(current_ + 1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PreviewWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    end();
}

void PreviewWindow::end() {
    // Taken out first: the callback may show the preview again.
    if (std::function<void()> ended = std::exchange(onEnded_, {})) {
        ended();
    }
}

LazyPreviewWindow::~LazyPreviewWindow() {
    delete window_;
}

bool LazyPreviewWindow::isVisible() const {
    return window_ && window_->isVisible();
}

void LazyPreviewWindow::show(const PreviewFiles& files, std::function<void()> onEnded,
                             const Placement& placement) {
    if (!window_) {
        window_ = new PreviewWindow();
    }
    window_->show(files, std::move(onEnded), placement);
}

void LazyPreviewWindow::update(const PreviewFiles& files, qsizetype grownAt, qsizetype grownBy) {
    if (window_) {
        window_->update(files, grownAt, grownBy);
    }
}

void LazyPreviewWindow::close() {
    if (window_) {
        window_->close();
    }
}

} // namespace vellomira
