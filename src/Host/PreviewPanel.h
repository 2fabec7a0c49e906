#pragma once

#include "Host/PreviewFiles.h"
#include "Host/Screens.h"

#include <QList>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace vellomira {

// A window that previews files: pictures, texts and other files by name. One per program,
// shared by whoever shows something in it. Main thread only.
class PreviewPanel {
public:
    // Where the preview goes.
    struct Placement {
        // The window it shows beside (desktop coordinates); without one the desktop places it.
        std::optional<DesktopRect> beside;
    };

    virtual ~PreviewPanel() = default;

    virtual bool isVisible() const = 0;

    // Shows the files and takes the keyboard; `onEnded` is called once when the preview closes
    // (by close() or by the user), unless another show() replaced it first.
    virtual void show(const PreviewFiles& files, std::function<void()> onEnded,
                      const Placement& placement) = 0;

    // The files of the preview that shows, more of them known now: `grownBy` files came in at
    // `grownAt`, those after them moved on by as many, and the file shown stays the one it was.
    virtual void update(const PreviewFiles& files, qsizetype grownAt, qsizetype grownBy) = 0;

    // Hides it when it shows; its `onEnded` then runs.
    virtual void close() = 0;
};

} // namespace vellomira
