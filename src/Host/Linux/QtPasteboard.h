#pragma once

#include "Host/Linux/DesktopCopy.h"
#include "Host/Linux/X11Selection.h"
#include "Host/Pasteboard.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QClipboard;
class QMimeData;

namespace vellomira {

// The desktop clipboard. The program's own copies are put on it through Qt, which serves them
// to other programs. Other programs' copies are read over X11 where the program runs there, on
// the X11 selection's own thread (sizes learnt before the data is taken, transfers bounded and
// timed); elsewhere through Qt, on the main thread, which tells no size and takes each format
// whole before its size is known. Needs a QGuiApplication.
//
// On X11, Qt is no longer told of every change of the clipboard's owner on its own connection,
// which woke two of its threads a thousand times a second beside an owner that takes the
// clipboard as often: it is handed the notices the X11 selection tells, gathered as they are.
// Those keep what Qt knows of the clipboard as fresh as the program's own view: its cache of
// another program's formats, and the time it dates its claims with. A claim the display
// refused as dated before a change Qt was not told of yet is made again, dated now.
class QtPasteboard final : public Pasteboard {
public:
    explicit QtPasteboard(X11Selection::TimeLimits limits = {});
    ~QtPasteboard() override;

    qint64 changeCount() const override { return changeCount_; }
    void tellChanges(std::function<void()> told) override { told_ = std::move(told); }
    void read(std::function<void()> task, std::function<void()> done) override;
    QStringList types(qint64 changeCount) const override;
    std::vector<QStringList> itemTypes(qint64 changeCount, qint64 limit) const override;
    Read data(qint64 changeCount, int item, const QString& type, qint64 limit) const override;
    void clearContents() override;
    std::shared_ptr<const Prepared> prepare(std::vector<Item> items) const override;
    bool writePrepared(const std::shared_ptr<const Prepared>& prepared) override;

    // The X11 reader, when other programs' copies are read over X11.
    const X11Selection* selection() const { return selection_.get(); }

private:
    using Formats = std::vector<std::pair<QString, QByteArray>>;
    // What the reader must know of the copy on the clipboard; the main thread keeps it.
    struct Current {
        qint64 changeCount = 0;
        // The program's own copy, with what it wrote: read from here, never asked of Qt on
        // another thread, nor of the display, which only this program's main thread could
        // answer for it.
        std::shared_ptr<const Formats> own;
        X11Selection::Owner owner;
    };

    void changed(const X11Selection::Owner& owner);
    void qtReportedChange();
    void own(QMimeData* mime, std::shared_ptr<const Formats> formats);
    Current current() const;
    // The copy of `changeCount` as the reader reads it; null once another replaced it.
    DesktopCopy* copyFor(qint64 changeCount) const;
    std::unique_ptr<DesktopCopy> copyFromQt() const;
    std::unique_ptr<DesktopCopy> copyFromX11(const X11Selection::Owner& owner) const;

    // Qt's connection to the display and the window it owns the clipboard with, once Qt is told
    // of changes of owner by the X11 selection alone.
    xcb_connection_t* qtConnection_ = nullptr;
    xcb_window_t qtOwner_ = XCB_NONE;
    QPointer<QClipboard> clipboard_;
    std::unique_ptr<QObject> context_;
    // Moved on the main thread only.
    std::atomic<qint64> changeCount_ = 0;
    // Set as the clipboard ends, while the reader may still be reading.
    std::atomic<bool> ending_ = false;
    // Qt reports the program's own writes as changes too; those are counted by the write.
    bool writing_ = false;
    std::function<void()> told_;
    const QMimeData* written_ = nullptr;

    mutable std::mutex mutex_;
    Current current_;
    // The reader's: the copy of `copyChangeCount_`, read as it is asked for.
    mutable std::unique_ptr<DesktopCopy> copy_;
    mutable qint64 copyChangeCount_ = -1;
    // Last: its thread, which runs the reads, ends before anything they use goes.
    std::unique_ptr<X11Selection> selection_;
};

} // namespace vellomira
