#pragma once

#include <QList>
#include <QUrl>
#include <functional>

namespace vellomira {

// A window that previews files: pictures, texts and other files by name. One per program,
// shared by whoever shows something in it. Main thread only.
class PreviewPanel {
public:
    virtual ~PreviewPanel() = default;

    virtual bool isVisible() const = 0;

    // Shows the files and takes the keyboard; `onEnded` is called once when the preview closes
    // (by close() or by the user), unless another show() replaced it first.
    virtual void show(const QList<QUrl>& files, std::function<void()> onEnded) = 0;

    // Hides it when it shows; its `onEnded` then runs.
    virtual void close() = 0;
};

} // namespace vellomira
