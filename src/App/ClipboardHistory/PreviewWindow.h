#pragma once

#include "Host/PreviewPanel.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

namespace vellomira {

// The program's preview window: a picture through Qt's image readers, a text file as text, any
// other file by its name and folder, one file at a time with arrows between them. Space or
// Escape closes it.
class PreviewWindow final : public QWidget, public PreviewPanel {
    Q_OBJECT

public:
    static const QString title;
    // Texts beyond this many bytes are shown cut.
    static constexpr qint64 textLimit = 1024 * 1024;

    explicit PreviewWindow(QWidget* parent = nullptr);

    bool isVisible() const override;
    void show(const PreviewFiles& files, std::function<void()> onEnded,
              const Placement& placement) override;
    void update(const PreviewFiles& files, qsizetype grownAt, qsizetype grownBy) override;
    void close() override;

    const PreviewFiles& files() const { return files_; }
    int current() const { return current_; }
    void showFile(int index);
    // What shows now: "image", "text" or "file", for tests and screenshots.
    QString shownKind() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void end();

    // Beside the window it previews for, on the side of the screen with room for it.
    void place(const DesktopRect& beside);

    PreviewFiles files_;
    int current_ = 0;
    std::function<void()> onEnded_;
    QStackedWidget* pages_ = nullptr;
    QLabel* picture_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QLabel* file_ = nullptr;
    QLabel* position_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
};

// The preview window as the program holds it: made at the first preview, since building a
// window at launch costs the start of the program more than most users ever preview.
class LazyPreviewWindow final : public PreviewPanel {
public:
    LazyPreviewWindow() = default;
    LazyPreviewWindow(const LazyPreviewWindow&) = delete;
    LazyPreviewWindow& operator=(const LazyPreviewWindow&) = delete;
    ~LazyPreviewWindow() override;

    bool isVisible() const override;
    void show(const PreviewFiles& files, std::function<void()> onEnded,
              const Placement& placement) override;
    void update(const PreviewFiles& files, qsizetype grownAt, qsizetype grownBy) override;
    void close() override;

    // The window once a preview made it, otherwise null.
    PreviewWindow* window() const { return window_; }

private:
    QPointer<PreviewWindow> window_;
};

} // namespace vellomira
