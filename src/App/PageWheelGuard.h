#pragma once

#include <QObject>

class QWidget;

namespace vellomira {

// Keeps the wheel for scrolling on a page of the window: a combo box, spin box or slider of the
// page never takes the wheel, and it goes on to the page's scroll area; clicks and keys still
// change the control. A control the page brings under the pointer while the user scrolls would
// otherwise change a setting, and a smaller history limit deletes entries at once. Having the
// keyboard does not make it the wheel's: a click that chose a value, or an Escape that closed
// its list, leaves a combo box the keyboard, and the user scrolls on. Controls added to the page
// later are covered as well.
class PageWheelGuard final : public QObject {
public:
    // Guards `page` and everything it holds, now and later; the guard lives as long as the page.
    static void install(QWidget* page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PageWheelGuard(QWidget* page);

    void watch(QWidget* widget);
};

} // namespace vellomira
