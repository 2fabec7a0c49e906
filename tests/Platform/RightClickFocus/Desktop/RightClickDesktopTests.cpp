#include "Features/RightClickFocus/RightClickEventSnapshot.h"
#include "Host/Linux/PostedEventLedger.h"
#include "Host/Linux/QtScheduler.h"
#include "Host/Linux/SystemClock.h"
#include "Host/Linux/X11Applications.h"
#include "Host/Linux/X11Connection.h"
#include "Host/Linux/X11EventTaps.h"
#include "Host/Linux/X11InputEventPoster.h"
#include "Host/Linux/X11WindowFocusSource.h"
#include "Platform/RightClickFocus/Desktop/DesktopHelpers.h"
#include "Platform/RightClickFocus/Desktop/PrivateDesktop.h"
#include "Platform/RightClickFocus/Desktop/RecordingWindow.h"
#include "Platform/RightClickFocus/Desktop/UtilityHosts.h"
#include "Platform/RightClickFocus/RightClickFocusFeature.h"
#include "Platform/RightClickFocus/RightClickWindowFocusWorkflow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <xcb/xtest.h>

namespace vellomira::test {

extern PrivateDesktop* desktop;
extern bool desktopRunning;

namespace {

using Diagnostic = RightClickFocusFeature::DiagnosticEvent;
using Record = RecordingWindow::Record;

// Serves the event loop as the program's would, sleeping until something happens (or 5 ms
// pass), until `done` holds or `seconds` pass: minutes by default, as a busy machine may need.
bool waitUntil(const std::function<bool()>& done, double seconds = 120.0) {
    QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void serve(double seconds) {
    waitUntil([] { return false; }, seconds);
}

// The user at the mouse: real device events through XTEST, from a connection of its own.
class User {
public:
    User() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~User() { xcb_disconnect(c_); }

    // Moves the pointer as VNC servers and `xdotool mousemove` do: a warp, which no device
    // reports as motion.
    void warpTo(int x, int y) {
        xcb_warp_pointer(c_, XCB_NONE, root_, 0, 0, 0, 0, static_cast<qint16>(x),
                         static_cast<qint16>(y));
        sync();
    }
    void moveTo(int x, int y) {
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                            static_cast<qint16>(x), static_cast<qint16>(y), 0);
        sync();
    }
    // The moment the press was made, on the monotonic clock. Without waiting, the program
    // (which shares this thread) is free to take the press at once.
    double press(quint8 button = 3, bool wait = true) {
        const double at = monotonicNow();
        xcb_test_fake_input(c_, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (wait) {
            sync();
        } else {
            xcb_flush(c_);
        }
        return at;
    }
    void release(quint8 button = 3) {
        xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }
    xcb_window_t activeWindow() {
        return cardinal(c_, root_, intern(c_, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW)
            .value_or(XCB_WINDOW_NONE);
    }
    // Whether a pointer button is down as the display sees it.
    bool buttonDown() {
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr);
        const bool down = reply != nullptr && (reply->mask & 0x1f00) != 0;
        std::free(reply);
        return down;
    }
    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return root_; }

private:
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

// A window of the program's own process, which the utility must leave alone.
class OwnWindow {
public:
    explicit OwnWindow(User& user) : c_(xcb_connect(nullptr, nullptr)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const quint32 mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                             XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 100, 200, 120, 120, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK,
                          &mask);
        const quint32 pid = static_cast<quint32>(::getpid());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, intern(c_, "_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
        std::array<quint32, 18> hints{};
        hints[0] = 1 | 2;
        hints[1] = 100;
        hints[2] = 200;
        hints[3] = 120;
        hints[4] = 120;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, hints.size(), hints.data());
        xcb_map_window(c_, window_);
        xcb_flush(c_);
        waitUntil([&] {
            poll();
            return mapped_;
        });
        (void)user;
    }
    ~OwnWindow() { xcb_disconnect(c_); }

    void poll() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            const quint8 type = event->response_type & 0x7f;
            mapped_ = mapped_ || type == XCB_MAP_NOTIFY;
            presses_ += type == XCB_BUTTON_PRESS;
            releases_ += type == XCB_BUTTON_RELEASE;
            std::free(event);
        }
    }
    xcb_window_t window() const { return window_; }
    int presses() const { return presses_; }
    int releases() const { return releases_; }
    // Where its client area lies, in root coordinates.
    std::pair<int, int> origin() {
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            c_,
            xcb_translate_coordinates(c_, window_,
                                      xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root, 0, 0),
            nullptr);
        std::pair<int, int> origin{reply->dst_x, reply->dst_y};
        std::free(reply);
        return origin;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
    bool mapped_ = false;
    int presses_ = 0;
    int releases_ = 0;
};

QStringList kinds(const QList<Record>& records) {
    QStringList result;
    for (const Record& record : records) {
        result.append(record.kind);
    }
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Two windows of another application, the front one active and overlapping the back one's
// right part, and the utility running for this process.
class RightClickOnTheDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktopRunning) {
            GTEST_SKIP() << "no Xvfb and openbox to run on";
        }
        back = std::make_unique<RecordingWindow>(60, 80, 400, 300);
        front = std::make_unique<RecordingWindow>(360, 130, 400, 300);
        ASSERT_TRUE(back->isReady() && front->isReady());
        ASSERT_TRUE(waitUntil([&] { return user.activeWindow() == front->window(); }));
        mainConnection = X11Connection::open();
        focusConnection = X11Connection::open();
        ASSERT_TRUE(mainConnection && focusConnection);
        ledger = std::make_shared<PostedEventLedger>(*clock);
        applications = std::make_shared<X11Applications>(mainConnection);
        hosts.eventTaps = std::make_shared<X11EventTaps>(mainConnection, ledger, clock, scheduler);
        hosts.poster = std::make_shared<X11InputEventPoster>(mainConnection, applications, ledger);
        hosts.applications = applications;
        hosts.windows = std::make_shared<X11WindowFocusSource>(focusConnection);
        hosts.clock = utilityClock;
        hosts.scheduler = scheduler;
        hosts.workQueues = queues;
        startFeature();
        ASSERT_TRUE(feature->isRunning());
        // A point of the back window that the front one leaves uncovered, and one of the front.
        backPoint = {back->x() + 100, back->y() + 150};
        frontPoint = {front->x() + 200, front->y() + 150};
    }

    // A utility of its own, as the program makes one at every launch, and started.
    void startFeature() {
        if (feature) {
            feature->stop();
        }
        feature = std::make_unique<RightClickFocusFeature>(
            hosts,
            [this](Diagnostic event) {
                diagnostics.append(event);
                diagnosedAt.append(monotonicNow());
                if (hook) {
                    hook(event);
                }
            },
            [this](const QUuid& runID) { failures.append(runID); });
        feature->start(QUuid::createUuid());
    }

    void TearDown() override {
        if (feature) {
            feature->stop();
        }
        feature.reset();
        serve(0.05);
    }

    // The pointer comes to rest, and the utility inspects the window under it. Where the
    // pointer rests and what lies under it is what the cases are about, not how fast a loaded
    // machine tells: the utility's clock stands still while its queue works, so that the
    // inspection cannot spend its budget, and moves only while the queue is idle. It is let
    // go once the queue has stayed idle through its rest and its rate limit, and the press
    // that follows is timed by the machine's clock.
    void restAt(std::pair<int, int> point) {
        if (!feature->isRunning()) {
            // Nobody to inspect anything.
            user.moveTo(point.first, point.second);
            return;
        }
        utilityClock->hold();
        const int before = queues->queued();
        user.moveTo(point.first, point.second);
        int started = before;
        double quietSince = monotonicNow();
        double advancedSince = 0.0;
        const bool rested = waitUntil([&] {
            if (queues->queued() != started || queues->outstanding() > 0) {
                started = queues->queued();
                quietSince = monotonicNow();
                advancedSince = 0.0;
                return false;
            }
            utilityClock->advance(0.005);
            advancedSince += 0.005;
            // Every timer of the rest and of the rate limit has had its time on both clocks.
            return started > before && advancedSince >= 0.2 && monotonicNow() - quietSince >= 0.3;
        });
        utilityClock->letGo();
        EXPECT_TRUE(rested) << "the window under the pointer was not inspected: "
                            << started - before << " inspections started, " << queues->outstanding()
                            << " not back; the utility saw: " << seen().toStdString();
    }

    // The front window active, as the user finds it before each gesture: where a focus brought
    // the back window forward, a left click brings the front one back.
    bool frontActive() { return user.activeWindow() == front->window() || clickFront(); }
    // A left click on the front window, which makes it active whatever the window manager was
    // asked before: it does that first (a focus given up may still bring the back window
    // forward), then the click.
    bool clickFront() {
        restAt(frontPoint);
        front->clear();
        user.press(1);
        user.release(1);
        return waitUntil([&] {
            return !front->records(QStringLiteral("release")).isEmpty() &&
                   user.activeWindow() == front->window();
        });
    }

    // How the utility decided a gesture on the back window.
    enum class Outcome {
        // The window was active within the utility's time: the gesture is the window's.
        focused,
        // The focus did not come within the utility's time: the gesture is given up, and the
        // press and all that follows it until the release are swallowed.
        givenUp,
        // Anything else, which is a fault: the diagnostics tell.
        other,
    };
    QString seen() const {
        QStringList names;
        for (const Diagnostic event : diagnostics) {
            names.append(RightClickFocusFeature::name(event));
        }
        return names.join(QStringLiteral(", "));
    }
    // Makes `gesture` on the back window once, the front window active as the user finds it,
    // and waits until the utility has decided on it.
    Outcome onBack(const std::function<void()>& gesture) {
        EXPECT_TRUE(frontActive());
        back->clear();
        front->clear();
        diagnostics.clear();
        diagnosedAt.clear();
        gesture();
        const auto first = [&]() -> std::optional<Diagnostic> {
            for (const Diagnostic event : diagnostics) {
                if (event == Diagnostic::focusConfirmed || event == Diagnostic::focusUnconfirmed ||
                    event == Diagnostic::cancelledByDeadline || event == Diagnostic::downPassed) {
                    return event;
                }
            }
            return std::nullopt;
        };
        waitUntil([&] { return first().has_value(); });
        const std::optional<Diagnostic> decision = first();
        if (decision && diagnostics.contains(Diagnostic::downCaptured)) {
            if (*decision == Diagnostic::focusConfirmed) {
                return Outcome::focused;
            }
            if (*decision != Diagnostic::downPassed) {
                std::printf("the focus was not confirmed in the utility's time (%s)\n",
                            qPrintable(seen()));
                return Outcome::givenUp;
            }
        }
        ADD_FAILURE() << "the utility did not take the gesture over; it saw: "
                      << seen().toStdString();
        return Outcome::other;
    }
    // The user's last release made: a gesture given up for time left nothing to either
    // window, the button is up, and the utility goes on without a failure.
    void expectGivenUp() {
        serve(0.3);
        EXPECT_TRUE(back->records(QStringLiteral("press")).isEmpty());
        EXPECT_TRUE(back->records(QStringLiteral("motion")).isEmpty());
        EXPECT_TRUE(back->records(QStringLiteral("release")).isEmpty());
        for (const Record& press : front->records(QStringLiteral("press"))) {
            EXPECT_NE(press.button, 3) << "the front window got the right click";
        }
        EXPECT_TRUE(diagnostics.contains(Diagnostic::focusUnconfirmed) ||
                    diagnostics.contains(Diagnostic::cancelledByDeadline));
        EXPECT_FALSE(diagnostics.contains(Diagnostic::downPosted));
        EXPECT_FALSE(user.buttonDown());
        EXPECT_TRUE(feature->isRunning());
        EXPECT_TRUE(failures.isEmpty());
        // The attempt has ended, and the front window is active again after all it asked.
        EXPECT_TRUE(waitUntil([&] { return queues->outstanding() == 0; }));
        EXPECT_TRUE(clickFront());
    }

    // How the pointer comes to the point of a press.
    enum class Approach {
        // It comes to rest there, and the utility inspects the window under it.
        rested,
        // It rests over the front window, then is warped there (as VNC servers and `xdotool
        // mousemove` move it, with no motion any device reports) and pressed at once: the
        // utility holds the press while it inspects the window under it.
        warped,
    };
    static const char* name(Approach approach) {
        return approach == Approach::rested ? "rested" : "warped";
    }
    void bringPointer(Approach approach, std::pair<int, int> point) {
        if (approach == Approach::rested) {
            restAt(point);
        } else {
            restAt(frontPoint);
            user.warpTo(point.first, point.second);
        }
    }
    // Brings the pointer to a point of the back window and presses the right button there once,
    // as the user does; the moment of the press goes to `pressedAt`. A focused press is waited
    // for at the window.
    Outcome pressOnBack(std::pair<int, int> point, Approach approach = Approach::rested,
                        double* pressedAt = nullptr) {
        const Outcome outcome = onBack([&] {
            bringPointer(approach, point);
            const double at = user.press(3, false);
            if (pressedAt != nullptr) {
                *pressedAt = at;
            }
        });
        if (outcome == Outcome::focused) {
            EXPECT_TRUE(
                waitUntil([&] { return !back->records(QStringLiteral("press")).isEmpty(); }));
        }
        return outcome;
    }

    // When the utility saw an event of the kind last, on the monotonic clock.
    double diagnosedLast(Diagnostic event) const {
        const qsizetype index = diagnostics.lastIndexOf(event);
        return index < 0 ? 0.0 : diagnosedAt[index];
    }

    User user;
    std::unique_ptr<RecordingWindow> back;
    std::unique_ptr<RecordingWindow> front;
    // The display's taps and the ledger of posted events keep the machine's time.
    std::shared_ptr<SystemClock> clock = std::make_shared<SystemClock>();
    std::shared_ptr<HoldableClock> utilityClock = std::make_shared<HoldableClock>();
    std::shared_ptr<QtScheduler> scheduler = std::make_shared<QtScheduler>();
    std::shared_ptr<WatchedWorkQueues> queues = std::make_shared<WatchedWorkQueues>(scheduler);
    std::shared_ptr<X11Connection> mainConnection;
    std::shared_ptr<X11Connection> focusConnection;
    std::shared_ptr<PostedEventLedger> ledger;
    std::shared_ptr<X11Applications> applications;
    RightClickFocusHosts hosts;
    std::unique_ptr<RightClickFocusFeature> feature;
    QList<Diagnostic> diagnostics;
    QList<double> diagnosedAt;
    // Called on the main thread with every diagnostic, after it is noted.
    std::function<void(Diagnostic)> hook;
    QList<QUuid> failures;
    std::pair<int, int> backPoint;
    std::pair<int, int> frontPoint;
};

TEST_F(RightClickOnTheDesktopTest, ARightClickOnTheBackWindowActivatesItBeforeItGetsTheClick) {
    const Outcome outcome = pressOnBack(backPoint);
    user.release();
    ASSERT_NE(outcome, Outcome::other);
    if (outcome == Outcome::givenUp) {
        expectGivenUp();
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return back->records(QStringLiteral("release")).size() == 1; }));
    // Nothing more comes: exactly one press and one release, at the point of the click.
    serve(0.2);
    const QList<Record> presses = back->records(QStringLiteral("press"));
    ASSERT_EQ(presses.size(), 1);
    EXPECT_EQ(back->records(QStringLiteral("release")).size(), 1);
    EXPECT_EQ(presses[0].button, 3);
    EXPECT_EQ(std::make_pair(presses[0].x, presses[0].y), backPoint);
    EXPECT_TRUE(presses[0].active);
    const QStringList order = kinds(back->records());
    EXPECT_LT(order.indexOf(QStringLiteral("focus-in")), order.indexOf(QStringLiteral("press")));
    EXPECT_EQ(user.activeWindow(), back->window());
    for (const Record& press : front->records(QStringLiteral("press"))) {
        EXPECT_NE(press.button, 3) << "the front window got the right click";
    }
    EXPECT_TRUE(diagnostics.contains(Diagnostic::downCaptured));
    EXPECT_TRUE(diagnostics.contains(Diagnostic::focusConfirmed));
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(RightClickOnTheDesktopTest, AWindowThatDoesNotNameItsProcessIsFocusedAsWell) {
    // As Tk and Xt programs leave it: no _NET_WM_PID. It opens in front; the front window is
    // brought back over it before each click.
    back =
        std::make_unique<RecordingWindow>(60, 80, 400, 300, RecordingWindow::Kind::normal, false);
    ASSERT_TRUE(back->isReady());
    backPoint = {back->x() + 100, back->y() + 150};
    const Outcome outcome = pressOnBack(backPoint);
    user.release();
    ASSERT_NE(outcome, Outcome::other);
    if (outcome == Outcome::givenUp) {
        expectGivenUp();
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return back->records(QStringLiteral("release")).size() == 1; }));
    const QList<Record> presses = back->records(QStringLiteral("press"));
    ASSERT_EQ(presses.size(), 1);
    EXPECT_TRUE(presses[0].active);
    EXPECT_EQ(user.activeWindow(), back->window());
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(RightClickOnTheDesktopTest, AFocusNotConfirmedInTheUtilitysTimeGivesTheGestureUp) {
    for (const Approach approach : {Approach::rested, Approach::warped}) {
        SCOPED_TRACE(name(approach));
        // A window manager that does not answer: the back window cannot become active in any
        // time, whatever the machine's load.
        const Outcome outcome = onBack([&] {
            bringPointer(approach, backPoint);
            desktop->pauseWindowManager();
            user.press(3, false);
        });
        user.moveTo(backPoint.first + 5, backPoint.second);
        user.release();
        desktop->resumeWindowManager();
        ASSERT_EQ(outcome, Outcome::givenUp);
        // Given up once the utility's time was spent, not before: the press was captured that
        // long before the attempt ended.
        const double ended = std::max(diagnosedLast(Diagnostic::focusUnconfirmed),
                                      diagnosedLast(Diagnostic::cancelledByDeadline));
        EXPECT_GE(ended - diagnosedLast(Diagnostic::downCaptured),
                  RightClickWindowFocusWorkflow::budget);
        expectGivenUp();
    }
}

// The user moves the pointer from a thread of its own every 20 ms for two seconds, whatever the
// test's main thread (the program's) is doing.
class PointerMover {
public:
    explicit PointerMover(std::pair<int, int> from)
        : thread_([from] {
              User user;
              const double until = monotonicNow() + 2.0;
              for (int step = 1; monotonicNow() < until; ++step) {
                  user.moveTo(from.first + step % 5, from.second);
                  QThread::msleep(20);
              }
          }) {}
    ~PointerMover() { thread_.join(); }

private:
    std::thread thread_;
};

TEST_F(RightClickOnTheDesktopTest, ABlockedMainThreadFreesThePointerAtTheHoldLimit) {
    // A pointer held for as long as the main thread blocks (3 s) is the fault; a busy machine
    // delays the press's arrival by a fraction of the difference.
    constexpr double loadMargin = 1.0;
    struct Case {
        const char* name;
        // The diagnostics at the first of which the main thread blocks for 3 s; none: it
        // blocks right after the press, before the taps have seen it.
        QList<Diagnostic> blockAt;
    };
    const std::vector<Case> cases = {
        {"beforeTheTapsSeeThePress", {}},
        {"whileThePressIsDecided", {Diagnostic::downCaptured, Diagnostic::downPassed}},
        // The focus attempt ends, one way or the other, while the press is still held.
        {"whileThePressIsHeldForTheFocus",
         {Diagnostic::focusConfirmed, Diagnostic::focusUnconfirmed,
          Diagnostic::cancelledByDeadline}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A utility of its own each time: a tap that was too slow is started again once a
        // minute at most.
        startFeature();
        ASSERT_TRUE(feature->isRunning());
        ASSERT_TRUE(frontActive());
        restAt(backPoint);
        back->clear();
        failures.clear();
        bool blocked = false;
        hook = [&](Diagnostic event) {
            if (row.blockAt.contains(event) && !std::exchange(blocked, true)) {
                QThread::sleep(3);
            }
        };
        const double pressedAt = user.press(3, false);
        {
            PointerMover mover(backPoint);
            if (row.blockAt.isEmpty()) {
                QThread::sleep(3);
            } else {
                waitUntil([&] { return blocked; });
            }
        }
        hook = {};
        serve(0.3);
        const QList<Record> presses = back->records(QStringLiteral("press"));
        const QList<Record> motions = back->records(QStringLiteral("motion"));
        user.release();
        ASSERT_FALSE(presses.isEmpty());
        EXPECT_LE(presses.front().readAt - pressedAt, X11EventTaps::holdLimit + loadMargin);
        ASSERT_FALSE(motions.isEmpty());
        EXPECT_LE(motions.front().readAt - pressedAt, X11EventTaps::holdLimit + loadMargin);
        std::printf("%s: press reached the window after %.3f s, the pointer moved after %.3f s\n",
                    row.name, presses.front().readAt - pressedAt,
                    motions.front().readAt - pressedAt);
        // The late tap was switched off. A utility that never took the gesture over started
        // it again; one that took it and lost it with the button still down stopped and said
        // so, as it does for any tap lost in the middle of a gesture.
        EXPECT_TRUE(diagnostics.contains(Diagnostic::tapDisabled));
        if (row.blockAt.isEmpty()) {
            EXPECT_TRUE(feature->isRunning());
            EXPECT_TRUE(failures.isEmpty());
        } else {
            EXPECT_EQ(failures.size(), feature->isRunning() ? 0 : 1);
        }
        // The release went to the window, and nothing waits for it any longer.
        ASSERT_TRUE(waitUntil([&] { return !back->records(QStringLiteral("release")).isEmpty(); }));
        EXPECT_TRUE(waitUntil([&] { return !feature->isFinishingGesture(); }));
        EXPECT_FALSE(user.buttonDown());
    }
}

TEST_F(RightClickOnTheDesktopTest, TheFirstClickAfterAWarpActivatesTheBackWindowFirst) {
    // Each click as the user makes it, once: the pointer warped onto the back window and the
    // right button pressed at once, with no rest and no motion between.
    int givenUp = 0;
    for (int click = 0; click < 5; ++click) {
        SCOPED_TRACE(click);
        const std::pair<int, int> point{backPoint.first + click, backPoint.second};
        const Outcome outcome = pressOnBack(point, Approach::warped);
        user.release();
        ASSERT_NE(outcome, Outcome::other);
        if (outcome == Outcome::givenUp) {
            expectGivenUp();
            ++givenUp;
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return !back->records(QStringLiteral("release")).isEmpty(); }));
        const QList<Record> presses = back->records(QStringLiteral("press"));
        ASSERT_EQ(presses.size(), 1);
        EXPECT_TRUE(presses[0].active) << "the press came before the back window was active";
        EXPECT_EQ(std::make_pair(presses[0].x, presses[0].y), point);
        EXPECT_EQ(user.activeWindow(), back->window());
    }
    std::printf("%d of 5 clicks given up for time\n", givenUp);
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(RightClickOnTheDesktopTest, ARightClickOnTheActiveWindowPassesStraightThrough) {
    restAt(frontPoint);
    front->clear();
    user.press();
    user.release();
    ASSERT_TRUE(waitUntil([&] { return front->records(QStringLiteral("release")).size() == 1; }));
    serve(0.1);
    EXPECT_EQ(kinds(front->records()),
              (QStringList{QStringLiteral("press"), QStringLiteral("release")}));
    EXPECT_TRUE(back->records(QStringLiteral("press")).isEmpty());
    EXPECT_EQ(user.activeWindow(), front->window());
    EXPECT_FALSE(diagnostics.contains(Diagnostic::downCaptured));
    EXPECT_TRUE(diagnostics.contains(Diagnostic::downPassed));
}

TEST_F(RightClickOnTheDesktopTest, ARightDragOnTheBackWindowArrivesWholeAndInOrder) {
    // The drag goes on while the press waits for the focus.
    const Outcome outcome = onBack([&] {
        restAt(backPoint);
        user.press(3, false);
        for (int step = 1; step <= 3; ++step) {
            user.moveTo(backPoint.first + 10 * step, backPoint.second);
        }
        user.release();
    });
    ASSERT_NE(outcome, Outcome::other);
    if (outcome == Outcome::givenUp) {
        expectGivenUp();
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return !back->records(QStringLiteral("release")).isEmpty(); }));
    serve(0.1);
    QList<Record> gesture;
    for (const Record& record : back->records()) {
        if (record.kind != QStringLiteral("focus-in") &&
            record.kind != QStringLiteral("focus-out")) {
            gesture.append(record);
        }
    }
    ASSERT_EQ(kinds(gesture), (QStringList{QStringLiteral("press"), QStringLiteral("motion"),
                                           QStringLiteral("motion"), QStringLiteral("motion"),
                                           QStringLiteral("release")}));
    // A frozen pointer reports where it ends up once it moves again; the steps keep their
    // order and none goes back.
    for (int step = 1; step <= 3; ++step) {
        EXPECT_GE(gesture[step].x, gesture[step - 1].x);
        EXPECT_LE(gesture[step].x, backPoint.first + 30);
    }
    EXPECT_EQ(gesture.back().x, backPoint.first + 30);
    EXPECT_TRUE(gesture.front().active);
}

TEST_F(RightClickOnTheDesktopTest, AStopWhileThePressWaitsSwallowsTheRestOfTheGesture) {
    restAt(backPoint);
    back->clear();
    // A window manager that does not answer: the press waits for a focus that cannot come.
    desktop->pauseWindowManager();
    user.press();
    ASSERT_TRUE(waitUntil([&] { return diagnostics.contains(Diagnostic::downCaptured); }));
    feature->stop();
    EXPECT_TRUE(feature->isFinishingGesture());
    EXPECT_THROW(feature->start(QUuid::createUuid()), RightClickFocusFeature::StartError);
    user.moveTo(backPoint.first + 5, backPoint.second);
    user.release();
    ASSERT_TRUE(waitUntil([&] { return !feature->isFinishingGesture(); }));
    desktop->resumeWindowManager();
    serve(0.2);
    // The window never saw a press or a release, and the button is up.
    EXPECT_TRUE(back->records(QStringLiteral("press")).isEmpty());
    EXPECT_TRUE(back->records(QStringLiteral("release")).isEmpty());
    EXPECT_FALSE(user.buttonDown());
    // The pointer is free again, and the utility starts afresh.
    feature->start(QUuid::createUuid());
    // A click on the active window passes whatever the utility knows of it.
    user.moveTo(frontPoint.first, frontPoint.second);
    front->clear();
    user.press();
    user.release();
    EXPECT_TRUE(waitUntil([&] { return front->records(QStringLiteral("release")).size() == 1; }));
}

TEST_F(RightClickOnTheDesktopTest, MovesAfterAGestureSwallowedUpToItsReleaseAreInspectedAgain) {
    // Two ways a captured press is let go of without reaching a window, the rest of its gesture
    // then swallowed up to the release: the utility is switched off and on again around it, or
    // gives it up for time while it runs. A window manager that does not answer keeps the press
    // waiting for the focus.
    struct Case {
        const char* name;
        bool stopped;
    };
    const std::array<Case, 2> cases = {{{"stoppedAndStartedAgain", true}, {"givenUp", false}}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(frontActive());
        restAt(backPoint);
        diagnostics.clear();
        desktop->pauseWindowManager();
        user.press();
        ASSERT_TRUE(waitUntil([&] { return diagnostics.contains(Diagnostic::downCaptured); }));
        if (row.stopped) {
            feature->stop();
        } else {
            ASSERT_TRUE(waitUntil([&] {
                return diagnostics.contains(Diagnostic::focusUnconfirmed) ||
                       diagnostics.contains(Diagnostic::cancelledByDeadline);
            }));
        }
        user.release();
        // The gesture is over and the focus attempt has ended, whatever it asked of the window
        // manager.
        ASSERT_TRUE(waitUntil(
            [&] { return !feature->isFinishingGesture() && queues->outstanding() == 0; }));
        desktop->resumeWindowManager();
        if (row.stopped) {
            feature->start(QUuid::createUuid());
        }
        ASSERT_TRUE(clickFront());
        // The pointer comes to rest over the back window and the window there is inspected:
        // restAt says when it was not. The press would be taken over even then, as one at a
        // point no move was seen for, inspected when it comes; the rest is what tells.
        const Outcome outcome = pressOnBack({backPoint.first + 10, backPoint.second + 10});
        user.release();
        EXPECT_NE(outcome, Outcome::other);
        EXPECT_TRUE(failures.isEmpty());
        EXPECT_TRUE(feature->isRunning());
    }
}

TEST_F(RightClickOnTheDesktopTest, AStopAfterTheReplayLeavesTheWindowItsRelease) {
    const Outcome outcome = pressOnBack(backPoint);
    ASSERT_NE(outcome, Outcome::other);
    if (outcome == Outcome::givenUp) {
        user.release();
        expectGivenUp();
        return;
    }
    feature->stop();
    EXPECT_FALSE(feature->isFinishingGesture());
    user.release();
    ASSERT_TRUE(waitUntil([&] { return !back->records(QStringLiteral("release")).isEmpty(); }));
    serve(0.1);
    EXPECT_EQ(back->records(QStringLiteral("press")).size(), 1);
    EXPECT_EQ(back->records(QStringLiteral("release")).size(), 1);
    EXPECT_FALSE(user.buttonDown());
}

TEST_F(RightClickOnTheDesktopTest, TheProgramsOwnWindowsAreLeftAlone) {
    OwnWindow own(user);
    const auto [x, y] = own.origin();
    ASSERT_TRUE(waitUntil([&] { return user.activeWindow() == own.window(); }));
    // The front window becomes active again; the program's own window stays where it is.
    restAt(frontPoint);
    user.press(1);
    user.release(1);
    ASSERT_TRUE(waitUntil([&] { return user.activeWindow() == front->window(); }));
    restAt({x + 50, y + 50});
    user.press();
    user.release();
    ASSERT_TRUE(waitUntil([&] {
        own.poll();
        return own.releases() == 1;
    }));
    EXPECT_EQ(own.presses(), 1);
    EXPECT_EQ(user.activeWindow(), front->window());
    EXPECT_FALSE(diagnostics.contains(Diagnostic::downCaptured));
}

TEST_F(RightClickOnTheDesktopTest, PostedClicksReachTheWindowUnderThemAndPassTheOwnTaps) {
    X11InputEventPoster poster(mainConnection, applications, ledger);
    InputEvent click;
    click.type = InputEventType::rightMouseDown;
    click.location = mainConnection->toDesktop(backPoint.first, backPoint.second);
    click.marker = RightClickEventSnapshot::replayTag;
    // Not to a process whose window is not under the point.
    click.targetProcessID = static_cast<qint32>(front->processID());
    EXPECT_FALSE(poster.post(click));
    click.targetProcessID = static_cast<qint32>(back->processID());
    back->clear();
    ASSERT_TRUE(poster.post(click));
    click.type = InputEventType::rightMouseUp;
    ASSERT_TRUE(poster.post(click));
    ASSERT_TRUE(waitUntil([&] { return back->records(QStringLiteral("release")).size() == 1; }));
    EXPECT_EQ(back->records(QStringLiteral("press")).size(), 1);
    // The utility's grab saw the press and recognised the program's own replay.
    EXPECT_FALSE(diagnostics.contains(Diagnostic::downCaptured));
    EXPECT_FALSE(diagnostics.contains(Diagnostic::downPassed));
    // The window may have its release before the taps' own connection brings theirs.
    EXPECT_TRUE(waitUntil([&] { return ledger->pendingCount() == 0; }));
}

// The delay the utility adds to a click. Printed for the record; bounded loosely here, since
// the tests share the machine with sanitizers and other tests, and a busy machine adds far less
// than a quarter of a second to the median of fifteen clicks. The figures themselves are for a
// benchmark.
TEST_F(RightClickOnTheDesktopTest, LatencyOfTheGrabAndOfTheReplay) {
    constexpr int clicks = 15;
    const auto frontDelays = [&] {
        std::vector<double> delays;
        for (int click = 0; click < clicks; ++click) {
            restAt({frontPoint.first + click, frontPoint.second});
            front->clear();
            const double pressedAt = user.press(3, false);
            if (!waitUntil([&] { return !front->records(QStringLiteral("press")).isEmpty(); })) {
                break;
            }
            user.release();
            delays.push_back(front->records(QStringLiteral("press")).front().readAt - pressedAt);
        }
        return delays;
    };
    const std::vector<double> withGrab = frontDelays();
    feature->stop();
    const std::vector<double> withoutGrab = frontDelays();
    feature->start(QUuid::createUuid());
    ASSERT_EQ(withGrab.size(), clicks);
    ASSERT_EQ(withoutGrab.size(), clicks);
    const double grabDelay = median(withGrab) - median(withoutGrab);

    std::vector<double> replayOverheads;
    std::vector<double> focusTimes;
    int givenUp = 0;
    for (int click = 0; click < clicks; ++click) {
        SCOPED_TRACE(click);
        // Back and forth: the back window comes forward, then the front one again.
        double pressedAt = 0.0;
        const Outcome outcome =
            pressOnBack({backPoint.first + click, backPoint.second}, Approach::rested, &pressedAt);
        user.release();
        ASSERT_NE(outcome, Outcome::other);
        if (outcome == Outcome::givenUp) {
            expectGivenUp();
            ++givenUp;
            continue;
        }
        const double focused = diagnosedLast(Diagnostic::focusConfirmed);
        const double captured = diagnosedLast(Diagnostic::downCaptured);
        ASSERT_GT(focused, 0.0);
        const double replayed = back->records(QStringLiteral("press")).front().readAt;
        focusTimes.push_back(focused - captured);
        replayOverheads.push_back((replayed - pressedAt) - (focused - captured));
    }
    std::printf("right-click latency over %d clicks (median): grab on the front window %.3f ms "
                "(%.3f with, %.3f without); back window focus %.3f ms, press to replay beyond "
                "the focus %.3f ms; %d of the focus attempts given up for time\n",
                clicks, grabDelay * 1e3, median(withGrab) * 1e3, median(withoutGrab) * 1e3,
                median(focusTimes) * 1e3, median(replayOverheads) * 1e3, givenUp);
    RecordProperty("grabDelayMs", std::to_string(grabDelay * 1e3));
    RecordProperty("replayOverheadMs", std::to_string(median(replayOverheads) * 1e3));
    EXPECT_LT(grabDelay, 0.25);
    EXPECT_LT(median(replayOverheads), 0.25);
}

// The hosts under the utility, each on its own, on the same desktop.
class X11HostsOnTheDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktopRunning) {
            GTEST_SKIP() << "no Xvfb and openbox to run on";
        }
        connection = X11Connection::open();
        ASSERT_TRUE(connection);
    }

    InputLocation at(int x, int y) const { return connection->toDesktop(x, y); }
    // A driver as the program's, on the queue's thread (here the test's own), whose budget runs
    // on a clock that no load makes it spend.
    static RightClickWindowDriver slowedDriver(std::shared_ptr<WindowFocusSource> source) {
        return RightClickWindowDriver(
            {std::move(source), std::make_shared<SlowedClock>(), [] { return false; },
             [](double seconds) { QThread::usleep(static_cast<unsigned long>(seconds * 1e6)); }});
    }

    User user;
    std::shared_ptr<X11Connection> connection;
    std::shared_ptr<SystemClock> clock = std::make_shared<SystemClock>();
    std::shared_ptr<QtScheduler> scheduler = std::make_shared<QtScheduler>();
};

TEST_F(X11HostsOnTheDesktopTest, TheWindowSourceFindsOnlyStandardWindowsOfOtherApplications) {
    RecordingWindow normal(60, 80, 300, 200);
    RecordingWindow dialog(500, 80, 300, 200, RecordingWindow::Kind::dialog);
    RecordingWindow popup(100, 120, 80, 60, RecordingWindow::Kind::popup);
    ASSERT_TRUE(normal.isReady() && dialog.isReady() && popup.isReady());
    ASSERT_TRUE(waitUntil([&] { return user.activeWindow() == dialog.window(); }));
    const auto source = std::make_shared<X11WindowFocusSource>(X11Connection::open());
    // What it finds, not how fast: a budget that no load spends, and every call made once.
    const RightClickWindowDriver driver = slowedDriver(source);
    const qint32 self = static_cast<qint32>(::getpid());

    const auto target = driver.inspect(at(normal.x() + 250, normal.y() + 150), self);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->processID, normal.processID());
    EXPECT_FALSE(target->hasKeyboardFocus);
    EXPECT_TRUE(target->isProcessAlive(*source));
    // A dialog, a pop-up menu, the desktop, and a window of the asking process itself.
    EXPECT_FALSE(driver.inspect(at(dialog.x() + 50, dialog.y() + 50), self));
    EXPECT_FALSE(driver.inspect(at(popup.x() + 10, popup.y() + 10), self));
    EXPECT_FALSE(driver.inspect(at(1200, 700), self));
    EXPECT_FALSE(driver.inspect(at(normal.x() + 250, normal.y() + 150),
                                static_cast<qint32>(normal.processID())));

    EXPECT_TRUE(driver.focusAndVerify(*target, target->point, [] { return false; }));
    EXPECT_EQ(user.activeWindow(), normal.window());
    const auto again = driver.inspect(target->point, self);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->hasKeyboardFocus);

    // A window that does not name its process is known by the process that made it.
    RecordingWindow anonymous(60, 400, 300, 150, RecordingWindow::Kind::normal, false);
    ASSERT_TRUE(anonymous.isReady());
    ASSERT_TRUE(waitUntil([&] { return user.activeWindow() == anonymous.window(); }));
    const auto unnamed = driver.inspect(at(anonymous.x() + 150, anonymous.y() + 75), self);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->processID, anonymous.processID());
    EXPECT_TRUE(unnamed->hasKeyboardFocus);
}

TEST_F(X11HostsOnTheDesktopTest, TheDriverKeepsToItsBudgetOnTheMachinesClock) {
    RecordingWindow back(60, 80, 300, 200);
    RecordingWindow front(500, 80, 300, 200);
    ASSERT_TRUE(back.isReady() && front.isReady());
    ASSERT_TRUE(waitUntil([&] { return user.activeWindow() == front.window(); }));
    const auto source = std::make_shared<DelayingWindowSource>(
        std::make_shared<X11WindowFocusSource>(X11Connection::open()));
    const qint32 self = static_cast<qint32>(::getpid());
    const InputLocation point = at(back.x() + 150, back.y() + 100);
    // Found with all the time in the world, so that what follows fails for time alone.
    const auto target = slowedDriver(source).inspect(point, self);
    ASSERT_TRUE(target);
    const RightClickWindowDriver driver(
        {source, clock, [] { return false; },
         [](double seconds) { QThread::usleep(static_cast<unsigned long>(seconds * 1e6)); }});
    constexpr double budget = RightClickWindowFocusWorkflow::budget;
    // A busy machine delays the end of an attempt by a fraction of this; a driver that
    // waited for the focus without a limit would not end at all.
    constexpr double loadMargin = 1.0;

    // A display that answers where the pointer is only after the budget: what it says comes
    // too late to count.
    source->hitTestDelay = budget + 0.05;
    EXPECT_FALSE(driver.inspect(point, self));
    source->hitTestDelay = 0.0;

    // A window manager that does not answer: the window never gets the focus, and the attempt
    // ends once the budget is spent, not before and not long after.
    desktop->pauseWindowManager();
    const double start = monotonicNow();
    const bool focused = driver.focusAndVerify(*target, target->point, [] { return false; });
    const double took = monotonicNow() - start;
    desktop->resumeWindowManager();
    EXPECT_FALSE(focused);
    EXPECT_GE(took, budget);
    EXPECT_LT(took, budget + loadMargin);
    std::printf("a focus that cannot come was given up after %.3f s\n", took);

    // The same attempt with the window manager answering succeeds: it was the time.
    EXPECT_TRUE(slowedDriver(source).focusAndVerify(*target, target->point, [] { return false; }));
    EXPECT_TRUE(waitUntil([&] { return user.activeWindow() == back.window(); }));
}

TEST_F(X11HostsOnTheDesktopTest, AHeldPressNobodyDecidesOnGoesOnAfterTheLimit) {
    RecordingWindow window(60, 80, 300, 200);
    ASSERT_TRUE(window.isReady());
    X11EventTaps taps(connection, nullptr, clock, scheduler);
    std::unique_ptr<EventTaps::Tap> tap;
    QList<InputEventType> seen;
    tap =
        taps.create(EventTaps::Option::active, EventTaps::maskOf({InputEventType::rightMouseDown}),
                    [&](const InputEvent& event) {
                        seen.append(event.type);
                        if (event.type == InputEventType::rightMouseDown) {
                            tap->holdPress();
                        }
                        return false;
                    });
    ASSERT_TRUE(tap);
    tap->setEnabled(true);
    user.moveTo(window.x() + 20, window.y() + 20);
    const double pressedAt = user.press(3, false);
    ASSERT_TRUE(waitUntil([&] { return tap->isHolding(); }));
    serve(0.3);
    EXPECT_TRUE(window.records(QStringLiteral("press")).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !window.records(QStringLiteral("press")).isEmpty(); }));
    EXPECT_GE(window.records(QStringLiteral("press")).front().readAt - pressedAt,
              X11EventTaps::holdLimit - 0.05);
    EXPECT_EQ(seen, (QList<InputEventType>{InputEventType::rightMouseDown,
                                           InputEventType::tapDisabledByTimeout}));
    EXPECT_FALSE(tap->isEnabled());
    user.release();
    EXPECT_TRUE(waitUntil([&] { return !window.records(QStringLiteral("release")).isEmpty(); }));
}

TEST_F(X11HostsOnTheDesktopTest, ApplicationsTellWhatComesForwardAndWhatQuits) {
    RecordingWindow first(60, 80, 300, 200);
    RecordingWindow second(500, 80, 300, 200);
    ASSERT_TRUE(first.isReady() && second.isReady());
    ASSERT_TRUE(waitUntil([&] { return user.activeWindow() == second.window(); }));
    X11Applications applications(connection);
    QList<std::optional<qint32>> activated;
    QList<qint32> quit;
    const auto observation = applications.observe(
        [&](const std::optional<Applications::Application>& application) {
            activated.append(application ? std::optional<qint32>(application->processID)
                                         : std::nullopt);
        },
        [&](const Applications::Application& application) { quit.append(application.processID); });
    ASSERT_TRUE(observation);
    user.moveTo(first.x() + 20, first.y() + 20);
    user.press(1);
    user.release(1);
    ASSERT_TRUE(waitUntil([&] { return !activated.isEmpty(); }));
    EXPECT_EQ(activated, QList<std::optional<qint32>>{static_cast<qint32>(first.processID())});
    const auto processID = static_cast<qint32>(second.processID());
    second.close();
    ASSERT_TRUE(waitUntil([&] { return !quit.isEmpty(); }));
    EXPECT_EQ(quit, QList<qint32>{processID});
    // Only the front changing hands counts: the first window was in front already.
    EXPECT_EQ(activated.size(), 1);
}

} // namespace
} // namespace vellomira::test
