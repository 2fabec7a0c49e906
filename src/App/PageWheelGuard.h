#pragma once

#include <QObject>

class QWidget;

namespace vellomira {

// Keeps the wheel for scrolling on a page of the window: a combo box, spin box or slider of the
// page takes the wheel only while it has the keyboard focus, which a click or Tab gives it;
// otherwise the wheel goes on to the page's scroll area. A pointer that passes over a control
// while the user scrolls would change a setting, and a smaller history limit deletes entries at
// once. Controls added to the page later are covered as well.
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
