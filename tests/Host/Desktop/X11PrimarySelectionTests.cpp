#include "Host/Desktop/DesktopTest.h"
#include "Host/Desktop/DisplayClient.h"
#include "Host/Desktop/StandInOwner.h"
#include "Host/Linux/QtScheduler.h"
#include "Host/Linux/X11Connection.h"
#include "Host/Linux/X11PrimarySelection.h"

#include <QStringList>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <vector>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;
using test::StandInOwner;
using test::waitUntil;

// Seconds another program may take to start and answer on a busy machine.
constexpr double answerTime = 30.0;

// Another program that reads the primary selection as a clipboard manager that watches it does:
// the targets offered first, then the data of those it wants, each asked of the owner.
class SelectionReader : public test::DisplayClient {
public:
    SelectionReader() {
        if (connection_ == nullptr) {
            return;
        }
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(connection_);
    }

    xcb_window_t owner() {
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, XCB_ATOM_PRIMARY), nullptr);
        const xcb_window_t owner = reply != nullptr ? reply->owner : xcb_window_t(XCB_NONE);
        std::free(reply);
        return owner;
    }

    // The data of a target; nothing when the owner refuses it, or there is no owner.
    std::optional<QByteArray> read(const char* target) {
        const xcb_atom_t property = atom("READER_PROPERTY");
        xcb_convert_selection(connection_, window_, XCB_ATOM_PRIMARY, atom(target), property,
                              XCB_CURRENT_TIME);
        xcb_flush(connection_);
        std::optional<xcb_atom_t> answer;
        // The owner may be this process, which answers as the wait serves its events.
        const bool answered = waitUntil(
            [&] {
                while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                    if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                        answer = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property;
                    }
                    std::free(event);
                }
                return answer.has_value();
            },
            answerTime);
        EXPECT_TRUE(answered) << "no answer for " << target;
        if (!answer || *answer == XCB_ATOM_NONE) {
            return std::nullopt;
        }
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 1, window_, *answer,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
                                   nullptr);
        std::optional<QByteArray> data;
        if (reply != nullptr && reply->type != XCB_ATOM_NONE) {
            data = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                              xcb_get_property_value_length(reply));
        }
        std::free(reply);
        return data;
    }

    // The names of the targets offered.
    QStringList targets() {
        QStringList names;
        const std::optional<QByteArray> list = read("TARGETS");
        if (!list) {
            return names;
        }
        std::vector<xcb_atom_t> atoms(std::size_t(list->size()) / sizeof(xcb_atom_t));
        std::memcpy(atoms.data(), list->constData(), atoms.size() * sizeof(xcb_atom_t));
        for (const xcb_atom_t known : atoms) {
            xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(
                connection_, xcb_get_atom_name(connection_, known), nullptr);
            if (reply != nullptr) {
                names.append(QString::fromLatin1(xcb_get_atom_name_name(reply),
                                                 xcb_get_atom_name_name_length(reply)));
            }
            std::free(reply);
        }
        return names;
    }

private:
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, quint16(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    xcb_window_t window_ = XCB_NONE;
};

class X11PrimarySelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(reader.isConnected());
        connection = X11Connection::open();
        ASSERT_TRUE(connection);
        // A busy machine takes more than the program's limits to read a selection, and to
        // read the lent text after it: the tests of what a lending does are not held to them.
        // Those of the limits themselves make their own.
        selection = makeSelection({answerTime, answerTime});
    }

    std::unique_ptr<X11PrimarySelection> makeSelection(X11PrimarySelection::Limits limits) {
        return std::make_unique<X11PrimarySelection>(connection, scheduler, limits);
    }

    // Lends the text for a paste into the process `pasting`, by default this one (whose
    // SelectionReader then reads as the paste), and waits until it is there.
    void lend(const QString& text, bool concealed, qint32 pasting = self) {
        std::optional<bool> ready;
        selection->lend(text, concealed, pasting, [&](bool done) { ready = done; });
        ASSERT_TRUE(waitUntil([&] { return ready.has_value(); }, answerTime));
        ASSERT_EQ(ready, true);
    }

    static inline const qint32 self = qint32(::getpid());
    const QString hint = u"x-kde-passwordManagerHint"_s;
    const QString concealedMarker = u"org.nspasteboard.ConcealedType"_s;
    SelectionReader reader;
    std::shared_ptr<QtScheduler> scheduler = std::make_shared<QtScheduler>();
    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<X11PrimarySelection> selection;
};

TEST_F(X11PrimarySelectionTest, APrivateTextIsLentWithTheClipboardsConcealedMarkers) {
    struct Case {
        const char* name;
        bool concealed;
    };
    for (const Case& row : {Case{"private", true}, Case{"open", false}}) {
        SCOPED_TRACE(row.name);
        lend(u"contraseña"_s, row.concealed);

        // What a clipboard manager that keeps no secrets looks at before it takes any text.
        const QStringList targets = reader.targets();
        EXPECT_TRUE(targets.contains(u"UTF8_STRING"_s)) << targets.join(u' ').toStdString();
        EXPECT_EQ(targets.contains(hint), row.concealed);
        EXPECT_EQ(targets.contains(concealedMarker), row.concealed);
        EXPECT_EQ(reader.read("x-kde-passwordManagerHint"),
                  row.concealed ? std::optional<QByteArray>("secret") : std::nullopt);
        EXPECT_EQ(reader.read("org.nspasteboard.ConcealedType"),
                  row.concealed ? std::optional<QByteArray>("") : std::nullopt);

        // Looking at the markers takes nothing: the paste still finds the text, and then the
        // selection holds what it held before, nothing.
        EXPECT_EQ(reader.read("UTF8_STRING"), QByteArray("contraseña"));
        EXPECT_TRUE(waitUntil([&] { return reader.owner() == XCB_NONE; }, answerTime));
    }
}

TEST_F(X11PrimarySelectionTest, TheUsersSelectionIsPutBackMarkedAsItsOwnerMarkedIt) {
    struct Case {
        const char* name;
        QStringList owned;
        bool concealed;
    };
    const std::vector<Case> cases = {
        {"a password manager's",
         {StandInOwner::offer("UTF8_STRING", "hunter2"),
          StandInOwner::offer("x-kde-passwordManagerHint", "secret")},
         true},
        {"an editor's", {StandInOwner::offer("UTF8_STRING", "hola")}, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        StandInOwner user(QStringList{u"--selection"_s, u"PRIMARY"_s} + row.owned);
        ASSERT_TRUE(user.isReady());
        const QByteArray selected = row.concealed ? "hunter2" : "hola";

        lend(u"ls -l"_s, false);
        EXPECT_FALSE(reader.targets().contains(hint));
        EXPECT_EQ(reader.read("UTF8_STRING"), QByteArray("ls -l"));

        // Put back by this program, which now holds the user's text.
        EXPECT_EQ(reader.targets().contains(hint), row.concealed);
        EXPECT_EQ(reader.read("x-kde-passwordManagerHint"),
                  row.concealed ? std::optional<QByteArray>("secret") : std::nullopt);
        EXPECT_EQ(reader.read("UTF8_STRING"), selected);
        user.quit();
    }
}

TEST_F(X11PrimarySelectionTest, OnlyThePastesReadEndsTheLending) {
    // Held long enough for the reads below on a busy machine, then given back.
    selection = makeSelection({answerTime, 10.0});
    StandInOwner user({u"--selection"_s, u"PRIMARY"_s, StandInOwner::offer("UTF8_STRING", "hola")});
    ASSERT_TRUE(user.isReady());
    // Lent for a paste into another process: this one reads as a clipboard manager that syncs
    // the primary selection does, as soon as it changes hands, and again.
    lend(u"ls -l"_s, false, self + 1);
    EXPECT_EQ(reader.read("UTF8_STRING"), QByteArray("ls -l"));
    EXPECT_EQ(reader.read("UTF8_STRING"), QByteArray("ls -l"));
    // Nobody else takes it: the user's selection is back after the hold time.
    EXPECT_TRUE(
        waitUntil([&] { return reader.read("UTF8_STRING") == QByteArray("hola"); }, answerTime));
}

TEST_F(X11PrimarySelectionTest, ALendingEndedEarlyGivesTheSelectionBackAtOnce) {
    StandInOwner user({u"--selection"_s, u"PRIMARY"_s, StandInOwner::offer("UTF8_STRING", "hola")});
    ASSERT_TRUE(user.isReady());
    lend(u"contraseña"_s, true);
    selection->endLending();
    EXPECT_FALSE(reader.targets().contains(hint));
    EXPECT_EQ(reader.read("UTF8_STRING"), QByteArray("hola"));
}

TEST_F(X11PrimarySelectionTest, ALentTextNobodyTakesIsHeldNoLongerThanTheHoldTime) {
    // Long enough to look at it first on a busy machine.
    selection = makeSelection({answerTime, 5.0});
    lend(u"contraseña"_s, true);
    EXPECT_TRUE(reader.targets().contains(hint));
    EXPECT_TRUE(waitUntil([&] { return reader.owner() == XCB_NONE; }, answerTime));
}

} // namespace
} // namespace vellomira
