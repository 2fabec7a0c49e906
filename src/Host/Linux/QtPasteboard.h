#pragma once

#include "Host/Linux/PasteboardTypes.h"
#include "Host/Pasteboard.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QClipboard;
class QMimeData;

namespace vellomira {

// The desktop clipboard through Qt (X11 or Wayland, as the program runs). Needs a
// QGuiApplication; main thread only.
class QtPasteboard final : public Pasteboard {
public:
    QtPasteboard();
    ~QtPasteboard() override;

    qint64 changeCount() const override { return changeCount_; }
    std::vector<QStringList> itemTypes() const override;
    std::optional<QByteArray> data(qint64 changeCount, int item,
                                   const QString& type) const override;
    // Qt does not tell sizes before the data is transferred.
    std::optional<qint64> dataSize(qint64, int, const QString&) const override {
        return std::nullopt;
    }
    void clearContents() override;
    bool writeItems(const std::vector<Item>& items) override;

private:
    void contentsChanged();
    void own(QMimeData* mime);
    const std::vector<PasteboardTypes::ItemLayout>& currentLayout() const;
    PasteboardTypes::Reader reader() const;

    QPointer<QClipboard> clipboard_;
    std::unique_ptr<QObject> context_;
    qint64 changeCount_ = 0;
    // Qt reports the program's own writes as changes too; those are counted by the write.
    bool writing_ = false;
    const QMimeData* written_ = nullptr;
    mutable std::optional<std::vector<PasteboardTypes::ItemLayout>> layout_;
};

} // namespace vellomira
