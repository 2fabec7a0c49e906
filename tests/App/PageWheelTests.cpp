// The wheel on the main window's pages, as the program's entry builds them: scrolling a page
// never changes a setting. A combo box, spin box or slider under the pointer leaves its value,
// the stored settings and the history as they were, and the page scrolls, whether or not a click
// or Tab gave it the keyboard; keys still change it.
#include "App/AppVolume/AppVolumeKeysSettingsView.h"
#include "App/ClipboardHistory/ClipboardHistorySettingsView.h"
#include "App/FeaturesPage.h"
#include "App/MainWindow.h"
#include "App/PageWheelGuard.h"
#include "App/ProgramFixture.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;
using test::ProgramFixture;

// The controls a turn of the wheel changes; a scroll bar only scrolls.
bool takesTheWheel(QWidget* widget) {
    return qobject_cast<QComboBox*>(widget) != nullptr ||
           qobject_cast<QAbstractSpinBox*>(widget) != nullptr ||
           (qobject_cast<QAbstractSlider*>(widget) != nullptr &&
            qobject_cast<QScrollBar*>(widget) == nullptr);
}

// What the wheel would change in a control: its choice, its level or its number.
std::string valueOf(QWidget* control) {
    if (auto* box = qobject_cast<QComboBox*>(control)) {
        return box->currentText().toStdString();
    }
    if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
        return std::to_string(slider->value());
    }
    return qobject_cast<QAbstractSpinBox*>(control)->text().toStdString();
}

// Whether a notch up (else down) can change the control's value.
bool roomUp(QWidget* control) {
    if (auto* box = qobject_cast<QComboBox*>(control)) {
        // A notch up chooses the item above.
        return box->currentIndex() > 0;
    }
    if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
        return slider->value() < slider->maximum();
    }
    return true;
}

QScrollArea* scrollAreaOf(QWidget* widget) {
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(parent)) {
            return area;
        }
    }
    return nullptr;
}

// A notch of a mouse wheel (up for a positive count) with the pointer over the middle of
// `control`, delivered as the window system delivers it: to the widget under the pointer, as an
// event from outside, which Qt passes on to the widgets under it while none takes it.
void turnWheelOver(QWidget* control, int notch) {
    QWidget* window = control->window();
    const QPoint point = control->mapTo(window, control->rect().center());
    QWidget* under = window->childAt(point);
    ASSERT_TRUE(under == control || control->isAncestorOf(under))
        << "the control is not under the pointer at its own middle";
    const QPointF local = under->mapFrom(window, point);
    QWheelEvent wheel(local, under->mapToGlobal(local), QPoint(), QPoint(0, 120 * notch),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // As QTest delivers its key events from outside: sendEvent would take the mark away.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(under, &wheel);
    QApplication::processEvents();
}

// A click of the left button on the middle of `control`, as the window system delivers it; a
// combo box's list that it opens is closed with Escape, which leaves the box the keyboard.
void clickOn(QWidget* control) {
    QWidget* window = control->window();
    const QPoint point = control->mapTo(window, control->rect().center());
    QWidget* under = window->childAt(point);
    ASSERT_TRUE(under == control || control->isAncestorOf(under))
        << "the control is not under the pointer at its own middle";
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window, point));
    QApplication::processEvents();
    if (auto* box = qobject_cast<QComboBox*>(control)) {
        ASSERT_TRUE(box->view()->isVisible()) << "the click did not open the list";
        QTest::keyClick(box->view(), Qt::Key_Escape);
        QApplication::processEvents();
        ASSERT_FALSE(box->view()->isVisible()) << "Escape did not close the list";
    }
}

// The program with the history and the mixer running, 21 entries kept under a limit of 50 (one
// notch up would make it 20 and delete one), and the system's alert volume at 60 %.
class PageWheelTest : public ::testing::Test {
protected:
    void SetUp() override {
        program.defaults->setBool(u"vellomira.onboarding.completed"_s, true);
        program.defaults->setBool(u"vellomira.features.clipboard-history.enabled"_s, true);
        program.defaults->setBool(u"vellomira.features.app-volume.enabled"_s, true);
        program.defaults->setString(u"vellomira.features.clipboard-history.limit"_s, u"count:50"_s);
        program.desktop.audio->setAlertVolumeReading(60);
        program.saveHistory(21);
        window = program.launch().window();
        ASSERT_TRUE(window);
        window->resize(780, 500);
        window->show();
        window->activateWindow();
        program.host.settle();
        QApplication::processEvents();
        ASSERT_EQ(history().size(), 21);
    }

    QList<QUuid> history() const {
        QList<QUuid> ids;
        for (const ClipboardItem& item : program.delegate->clipboardFeature()->store().items()) {
            ids.append(item.id);
        }
        return ids;
    }

    // Everything a setting changed by the wheel reaches: the user defaults, the sound server's
    // alert volume, and the history a smaller limit or a reset would cut.
    struct Stored {
        std::map<QString, QVariant> defaults;
        std::optional<int> alertVolume;
        QList<QUuid> history;
        friend bool operator==(const Stored&, const Stored&) = default;
    };
    Stored stored() {
        // A changed limit deletes what it no longer keeps within seconds.
        program.host.advance(3);
        return {program.defaults->values(), program.desktop.audio->alertVolume(), history()};
    }

    // The pages of the window: each category of utilities, then the settings.
    QList<AppModel::Page> pages() {
        QList<AppModel::Page> pages;
        for (const FeaturePresentation& presentation : program.model().catalog()) {
            const AppModel::Page page = AppModel::Page::category(presentation.category.id);
            if (!pages.contains(page)) {
                pages.append(page);
            }
        }
        pages.append(AppModel::Page::settings());
        return pages;
    }

    // The controls of the page shown, with the history's further options folded out.
    QList<QWidget*> controlsShown() {
        for (auto* view : window->findChildren<ClipboardHistorySettingsView*>()) {
            if (view->isVisible() && !view->moreOptions()->isVisible()) {
                view->moreButton()->click();
                QApplication::processEvents();
            }
        }
        QList<QWidget*> controls;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (takesTheWheel(widget) && widget->isVisible()) {
                controls.append(widget);
            }
        }
        return controls;
    }

    ProgramFixture program;
    MainWindow* window = nullptr;
};

TEST_F(PageWheelTest, TheWheelScrollsPastEveryControlWhetherOrNotItHasTheKeyboard) {
    // How the control came to the user before the wheel: passed over, clicked (a combo box's list
    // opened, then closed with Escape) or reached with Tab. Keys then still change it.
    enum class Before { nothing, click, tab };
    QList<QWidget*> tried;
    for (const AppModel::Page& page : pages()) {
        program.model().setPage(page);
        QApplication::processEvents();
        for (QWidget* control : controlsShown()) {
            for (const Before before : {Before::nothing, Before::click, Before::tab}) {
                const char* const how[] = {" passed over", " clicked", " reached with Tab"};
                SCOPED_TRACE((control->accessibleName().isEmpty()
                                  ? valueOf(control)
                                  : control->accessibleName().toStdString()) +
                             how[static_cast<int>(before)]);
                tried.append(control);
                QScrollArea* area = scrollAreaOf(control);
                ASSERT_TRUE(area);
                QScrollBar* bar = area->verticalScrollBar();
                ASSERT_GT(bar->maximum(), 0) << "the page does not scroll at this size";
                // In the middle of the view, so that it stays in view as the page moves under it.
                area->ensureWidgetVisible(control, 0,
                                          (area->viewport()->height() - control->height()) / 2);
                window->sidebar()->setFocus();
                QApplication::processEvents();
                if (before == Before::click) {
                    clickOn(control);
                } else if (before == Before::tab) {
                    control->setFocus(Qt::TabFocusReason);
                }
                ASSERT_EQ(control->hasFocus(), before != Before::nothing);

                // Three notches down and three up, the pointer following the control: one way
                // or the other, each could change it.
                const std::string value = valueOf(control);
                const Stored stored_before = stored();
                QList<int> positions{bar->value()};
                for (const int notch : {-1, -1, -1, 1, 1, 1}) {
                    turnWheelOver(control, notch);
                    positions.append(bar->value());
                    EXPECT_EQ(valueOf(control), value) << "notch " << positions.size() - 1;
                    EXPECT_TRUE(stored() == stored_before)
                        << "notch " << positions.size() - 1
                        << " changed a stored setting or the history";
                }
                EXPECT_EQ(control->hasFocus(), before != Before::nothing)
                    << "the wheel moved the keyboard";
                EXPECT_GT(std::set<int>(positions.cbegin(), positions.cend()).size(), 1u)
                    << "the page did not scroll";

                if (before != Before::nothing) {
                    QTest::keyClick(QApplication::focusWidget(),
                                    roomUp(control) ? Qt::Key_Up : Qt::Key_Down);
                    QApplication::processEvents();
                    EXPECT_NE(valueOf(control), value)
                        << "a key did not change the control with the keyboard";
                    EXPECT_FALSE(stored() == stored_before)
                        << "the value the key chose was not stored";
                }
            }
        }
    }

    // Every control of the pages was tried, the history's and the mixer's.
    auto* history = window->featuresPage()->findChild<ClipboardHistorySettingsView*>();
    auto* mixer = window->featuresPage()->findChild<AppVolumeKeysView*>();
    ASSERT_TRUE(history && mixer);
    for (QWidget* control : std::initializer_list<QWidget*>{
             history->chooseActionPicker(), history->limitPicker(), history->resetPicker(),
             mixer->alertSlider(), mixer->densityPicker(), mixer->stepPicker()}) {
        EXPECT_TRUE(tried.contains(control)) << control->accessibleName().toStdString();
    }
}

// Controls that come to a guarded page later: made in it, or made in a block that a layout then
// moves into it. Each keeps its value under the wheel and the page scrolls, with the keyboard
// or without.
TEST(PageWheelGuardTest, ControlsAddedToThePageLaterAreGuardedAsWell) {
    QScrollArea area;
    area.resize(300, 200);
    area.setWidgetResizable(true);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    area.setWidget(page);
    PageWheelGuard::install(page);
    area.show();
    area.activateWindow();
    QApplication::processEvents();

    QList<QWidget*> controls;
    auto* block = new QWidget;
    auto* blockLayout = new QVBoxLayout(block);
    for (QWidget* parent : {page, block}) {
        auto* box = new QComboBox(parent);
        box->addItems({u"uno"_s, u"dos"_s, u"tres"_s});
        box->setCurrentIndex(1);
        auto* number = new QSpinBox(parent);
        number->setValue(50);
        auto* slider = new QSlider(Qt::Horizontal, parent);
        slider->setRange(0, 100);
        slider->setValue(50);
        // Far apart, so that the page scrolls whichever the pointer is over.
        QBoxLayout* column = parent == page ? layout : blockLayout;
        for (QWidget* control : std::initializer_list<QWidget*>{box, number, slider}) {
            column->addSpacing(300);
            column->addWidget(control);
            column->addSpacing(300);
            controls.append(control);
        }
    }
    layout->addWidget(block);
    // Laid out and shown as the event loop would before the user's first turn of the wheel.
    layout->activate();
    QApplication::processEvents();

    QScrollBar* bar = area.verticalScrollBar();
    for (QWidget* control : std::as_const(controls)) {
        SCOPED_TRACE(control->metaObject()->className());
        EXPECT_EQ(control->focusPolicy(), Qt::StrongFocus);
        area.ensureWidgetVisible(control, 0, (area.viewport()->height() - control->height()) / 2);
        QApplication::processEvents();
        const std::string value = valueOf(control);
        for (const bool withTheKeyboard : {false, true}) {
            SCOPED_TRACE(withTheKeyboard ? "with the keyboard" : "without the keyboard");
            if (withTheKeyboard) {
                control->setFocus(Qt::MouseFocusReason);
                area.ensureWidgetVisible(control, 0,
                                         (area.viewport()->height() - control->height()) / 2);
                QApplication::processEvents();
            }
            const int position = bar->value();
            turnWheelOver(control, -1);
            EXPECT_EQ(valueOf(control), value);
            EXPECT_NE(bar->value(), position) << "the page did not scroll";
        }
    }
}

} // namespace
} // namespace vellomira
