#pragma once

#include <QBoxLayout>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cstddef>
#include <vector>

namespace vellomira {

// The widgets of a list whose rows change many times a second (levels, meters, devices): a row
// keeps its widget across refreshes, found by the row's key, so that a drag, the keyboard focus
// or a menu open in it survives. Widgets stand in one box layout, in the rows' order; keys are
// texts (an id, a device's UID).
template <typename Widget>
class KeyedWidgets {
public:
    // Makes the widgets match `rows`: a row whose key had a widget keeps it, a new one gets
    // `make()`; `update(widget, row)` is called for every row; the widgets of rows that went are
    // taken out and deleted once control returns to the event loop, since the click that led here
    // may be one of theirs. Widgets move in the layout only when the order changed: taking one out
    // would drop its focus and close what it has open.
    template <typename Rows, typename KeyOf, typename Make, typename Update>
    void reconcile(QBoxLayout& layout, const Rows& rows, KeyOf keyOf, Make make, Update update) {
        std::vector<Widget*> left = std::move(widgets_);
        std::vector<QString> leftKeys = std::move(keys_);
        widgets_.clear();
        keys_.clear();
        for (const auto& row : rows) {
            QString key = keyOf(row);
            Widget* widget = nullptr;
            if (const auto found = std::find(leftKeys.begin(), leftKeys.end(), key);
                found != leftKeys.end()) {
                const auto index = std::size_t(found - leftKeys.begin());
                widget = left[index];
                left.erase(left.begin() + std::ptrdiff_t(index));
                leftKeys.erase(found);
            } else {
                widget = make();
            }
            update(*widget, row);
            widgets_.push_back(widget);
            keys_.push_back(std::move(key));
        }
        for (Widget* gone : left) {
            layout.removeWidget(gone);
            gone->hide();
            gone->deleteLater();
        }
        for (std::size_t i = 0; i < widgets_.size(); ++i) {
            const int position = int(i);
            if (layout.indexOf(widgets_[i]) != position) {
                layout.removeWidget(widgets_[i]);
                layout.insertWidget(position, widgets_[i]);
            }
        }
    }

    // In the rows' order.
    const std::vector<Widget*>& widgets() const { return widgets_; }

private:
    std::vector<Widget*> widgets_;
    std::vector<QString> keys_;
};

} // namespace vellomira
