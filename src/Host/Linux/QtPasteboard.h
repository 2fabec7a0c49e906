#pragma once

#include "Host/Linux/DesktopCopy.h"
#include "Host/Linux/X11Selection.h"
#include "Host/Pasteboard.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QClipboard;
class QMimeData;

namespace vellomira {

// The desktop clipboard. The program's own copies are put on it through Qt, which serves them
// to other programs. Other programs' copies are read over X11 where the program runs there
// (sizes learnt before the data is taken, transfers bounded and timed); elsewhere through Qt,
// which tells no size and takes each format whole before its size is known. Needs a
// QGuiApplication; main thread only.
class QtPasteboard final : public Pasteboard {
public:
    explicit QtPasteboard(X11Selection::TimeLimits limits = {});
    ~QtPasteboard() override;

    qint64 changeCount() const override { return changeCount_; }
    QStringList types() const override;
    std::vector<QStringList> itemTypes(qint64 limit) const override;
    Read data(qint64 changeCount, int item, const QString& type, qint64 limit) const override;
    void clearContents() override;
    bool writeItems(const std::vector<Item>& items) override;

    // The X11 reader, when other programs' copies are read over X11.
    const X11Selection* selection() const { return selection_.get(); }

private:
    void qtReportedChange();
    void own(QMimeData* mime);
    DesktopCopy& currentCopy() const;
    std::unique_ptr<DesktopCopy> copyFromQt() const;
    std::unique_ptr<DesktopCopy> copyFromX11() const;

    QPointer<QClipboard> clipboard_;
    std::unique_ptr<QObject> context_;
    std::unique_ptr<X11Selection> selection_;
    qint64 changeCount_ = 0;
    // Qt reports the program's own writes as changes too; those are counted by the write.
    bool writing_ = false;
    const QMimeData* written_ = nullptr;
    // The copy of the current change count, read as it is asked for.
    mutable std::unique_ptr<DesktopCopy> copy_;
    mutable qint64 copyChangeCount_ = -1;
};

} // namespace vellomira
