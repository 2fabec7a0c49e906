#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace vellomira {

// A collapsible help text: a plain button with the title that opens and closes the details.
// Whether it is open lives in the window's model, so it survives the page being rebuilt.
class HelpDisclosure final : public QWidget {
    Q_OBJECT

public:
    HelpDisclosure(const QString& title, const QString& details, const QString& accessibleName,
                   bool expanded, std::function<void()> onToggle, QWidget* parent = nullptr);

    QToolButton* button() const { return button_; }
    bool isExpanded() const;
    // In place: open or closed, it stays as it is.
    void setDetails(const QString& details);

private:
    QToolButton* button_;
    QLabel* details_;
};

} // namespace vellomira
