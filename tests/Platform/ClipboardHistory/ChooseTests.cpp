#include "Features/ClipboardHistory/FileURLList.h"
#include "Platform/ClipboardHistory/ClipboardMonitor.h"
#include "Platform/ClipboardHistory/ClipboardPasteMarker.h"
#include "Platform/ClipboardHistory/FeatureTestFixture.h"
#include "Platform/ClipboardHistory/PasteBack.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

const QString rtf = u"public.rtf"_s;
const QString source = u"org.nspasteboard.source"_s;
const Pasteboard::Representation marker{source, "app.vellomira"};
const Pasteboard::Representation concealedMarker{test::FeatureTest::concealed, QByteArray()};
const Applications::Application target{u"org.gnome.TextEditor"_s, u"Editor"_s, 42};
const Applications::Application panelHost{u"app.vellomira"_s, u"Vellomira"_s, 7};

struct ChooseTest : test::FeatureTest {
    void SetUp() override {
        feature->update([](ClipboardHistorySettings& s) { s.ignorePrivate = false; });
        startFeature();
    }

    QUuid copied(std::vector<Pasteboard::Item> items) {
        copy(std::move(items));
        return top().id;
    }

    ChooseOutcome choose(const QList<QUuid>& ids, bool plain = false, bool paste = false,
                         std::optional<SourceApp> to = std::nullopt) {
        std::optional<ChooseOutcome> outcome;
        feature->choose(ids, plain, paste, to, [&](ChooseOutcome o) { outcome = o; });
        // The entries are read on a queue first; the paste then waits for its target.
        host.settle();
        host.advance(1.0);
        EXPECT_TRUE(outcome);
        return outcome.value_or(ChooseOutcome::failed);
    }
};

TEST_F(ChooseTest, WhatIsWrittenBack) {
    const QUuid textA = copied({{{plainText, "uno"}}});
    const QUuid textB = copied({{{plainText, "dos"}}});
    const QUuid richA = copied({{{rtf, "{rtf uno}"}, {plainText, "rico uno"}, {source, "otro"}}});
    const QUuid richB = copied({{{rtf, "{rtf dos}"}, {plainText, "rico dos"}}});
    const QUuid file = copied({{{fileURL, "file:///tmp/a.txt"}}, {{fileURL, "file:///tmp/b.txt"}}});
    const QUuid image = copied({{{u"public.png"_s, "png"}}});
    const QUuid twoTexts = copied({{{plainText, "item uno"}}, {{plainText, "item dos"}}});

    struct Case {
        const char* name;
        QList<QUuid> ids;
        bool plain;
        std::vector<Pasteboard::Item> written;
    };
    const Case cases[] = {
        {"singleRichKeepsEverythingButTheOldMarker",
         {richA},
         false,
         {{{rtf, "{rtf uno}"}, {plainText, "rico uno"}, marker}}},
        {"twoTextsAreOneTextItem", {textA, textB}, false, {{{plainText, "uno\ndos"}, marker}}},
        {"twoRichWithTextAreTextOnly",
         {richA, richB},
         false,
         {{{plainText, "rico uno\nrico dos"}, marker}}},
        {"withAFileEverythingIsWritten",
         {textA, file},
         false,
         {{{plainText, "uno"}, marker},
          {{fileURL, "file:///tmp/a.txt"}, marker},
          {{fileURL, "file:///tmp/b.txt"}, marker}}},
        {"plainImageKeepsItsPicture", {image}, true, {{{u"public.png"_s, "png"}, marker}}},
        {"plainFileIsItsPaths", {file}, true, {{{plainText, "/tmp/a.txt\n/tmp/b.txt"}, marker}}},
        {"itemsOfOneEntryJoinByLine",
         {twoTexts},
         true,
         {{{plainText, "item uno\nitem dos"}, marker}}},
        {"aRepeatedIdIsWrittenOnce", {textA, textA}, false, {{{plainText, "uno"}, marker}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(choose(row.ids, row.plain), ChooseOutcome::copied);
        EXPECT_EQ(host.pasteboard->contents(), row.written);
    }
}

TEST_F(ChooseTest, FailuresLeaveThePasteboardAndTheHistoryAsTheyWere) {
    const QUuid a = copied({{{plainText, "uno"}}});
    const QUuid missingFile = copied({{{plainText, "dos"}}});
    host.files->remove(itemDirectory(missingFile) + u"/0.bin"_s);
    const HistoryStore before = feature->store();
    const qint64 changeCount = host.pasteboard->changeCount();
    for (const QList<QUuid>& ids :
         {QList<QUuid>{}, QList<QUuid>{a, QUuid::createUuid()}, QList<QUuid>{a, missingFile}}) {
        EXPECT_EQ(choose(ids), ChooseOutcome::failed);
        EXPECT_EQ(host.pasteboard->changeCount(), changeCount);
        EXPECT_EQ(feature->store(), before);
    }

    host.pasteboard->setRefusingWrites(true);
    EXPECT_EQ(choose({a}), ChooseOutcome::failed);
    EXPECT_EQ(feature->store(), before);

    feature->stop();
    EXPECT_EQ(choose({a}), ChooseOutcome::failed);
}

TEST_F(ChooseTest, APrivateEntryConcealsTheWholeWrite) {
    const QUuid open = copied({{{fileURL, "file:///tmp/a.txt"}}});
    const QUuid secret = copied({{{plainText, "secreto"}, {concealed, ""}}});
    EXPECT_EQ(choose({open, secret}), ChooseOutcome::copied);
    EXPECT_EQ(host.pasteboard->contents(),
              (std::vector<Pasteboard::Item>{
                  {{fileURL, "file:///tmp/a.txt"}, marker, concealedMarker},
                  {{plainText, "secreto"}, {concealed, ""}, marker, concealedMarker}}));
}

TEST_F(ChooseTest, AMissingKeyFailsAndMarksPrivateItemsUnavailable) {
    const QUuid secret = copied({{{plainText, "secreto"}, {concealed, ""}}});
    restartWithoutKey(true);
    EXPECT_TRUE(feature->privateItemsAvailable() == false);
    EXPECT_EQ(choose({secret}), ChooseOutcome::failed);
    EXPECT_FALSE(feature->privateItemsAvailable());
    EXPECT_FALSE(host.key());
}

// The write is made ready on the queue the entry is read on; the main thread only hands it
// over. A feature that ends before the queue comes to it neither reads nor prepares anything.
TEST_F(ChooseTest, TheWriteIsPreparedOnTheQueueAndOnlyHandedOverAfterIt) {
    const QUuid files =
        copied({{{fileURL, "file:///tmp/a.txt"}}, {{fileURL, "file:///tmp/b.txt"}}});
    const auto queue = host.queues->queue(ClipboardHistoryFeature::chooseQueueLabel);
    ASSERT_TRUE(queue);
    const int prepares = host.pasteboard->prepareCount();
    const int writes = host.pasteboard->writeCount();
    std::optional<ChooseOutcome> outcome;
    feature->choose({files}, false, false, std::nullopt, [&](ChooseOutcome o) { outcome = o; });
    EXPECT_EQ(host.pasteboard->prepareCount(), prepares);
    queue->drain();
    EXPECT_EQ(host.pasteboard->prepareCount(), prepares + 1);
    EXPECT_EQ(host.pasteboard->writeCount(), writes);
    host.settle();
    EXPECT_EQ(outcome, ChooseOutcome::copied);
    EXPECT_EQ(host.pasteboard->prepareCount(), prepares + 1);
    EXPECT_EQ(host.pasteboard->writeCount(), writes + 1);
    EXPECT_EQ(host.pasteboard->contents(),
              (std::vector<Pasteboard::Item>{{{fileURL, "file:///tmp/a.txt"}, marker},
                                             {{fileURL, "file:///tmp/b.txt"}, marker}}));

    feature->choose({files}, false, false, std::nullopt, [](ChooseOutcome) {});
    feature.reset();
    EXPECT_EQ(queue->drain(), 1);
    host.settle();
    EXPECT_EQ(host.pasteboard->prepareCount(), prepares + 1);
    EXPECT_EQ(host.pasteboard->writeCount(), writes + 1);
}

TEST_F(ChooseTest, AChosenEntryIsMarkedUsedAndNotCapturedAgain) {
    const QUuid a = copied({{{plainText, "uno"}}});
    const QUuid b = copied({{{plainText, "dos"}}});
    copied({{{plainText, "tres"}}});
    host.clock->advance(60);
    const Date chosenAt = host.clock->now();
    EXPECT_EQ(choose({a, b}), ChooseOutcome::copied);
    host.advance(2.0);
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(feature->store().items()[0].id, a);
    EXPECT_EQ(feature->store().items()[1].id, b);
    EXPECT_EQ(feature->store().items()[0].lastUsedAt, chosenAt);
    EXPECT_EQ(feature->store().items()[1].lastUsedAt, chosenAt);
}

TEST_F(ChooseTest, WithoutPromotionAChosenEntryKeepsItsPlace) {
    feature->update([](ClipboardHistorySettings& s) { s.promoteOnUse = false; });
    const QUuid a = copied({{{plainText, "uno"}}});
    const QUuid b = copied({{{plainText, "dos"}}});
    const QUuid c = copied({{{plainText, "tres"}}});
    host.clock->advance(60);
    const Date chosenAt = host.clock->now();
    EXPECT_EQ(choose({a}), ChooseOutcome::copied);
    host.advance(2.0);
    const QList<QUuid> order{c, b, a};
    QList<QUuid> shown;
    for (const ClipboardItem& item : feature->store().items()) {
        shown.append(item.id);
    }
    EXPECT_EQ(shown, order);
    EXPECT_EQ(feature->store().item(a)->lastUsedAt, chosenAt);
    const std::optional<HistoryIndex> index = savedIndex();
    ASSERT_TRUE(index);
    QList<QUuid> saved;
    for (const ClipboardItem& item : index->items) {
        saved.append(item.id);
    }
    EXPECT_EQ(saved, order);
}

TEST_F(ChooseTest, PastingOutcomes) {
    const QUuid a = copied({{{plainText, "uno"}}});
    host.applications->launch(target);
    host.applications->launch(panelHost);
    host.applications->bringToFront(panelHost.processID);
    const SourceApp to{target.identifier, target.name, target.processID};

    EXPECT_EQ(choose({a}, false, false, to), ChooseOutcome::copied);
    EXPECT_TRUE(host.poster->posted().isEmpty());
    EXPECT_EQ(choose({a}, false, true, to), ChooseOutcome::copiedWithoutPaste) << "no permission";

    host.system->trusted = true;
    EXPECT_EQ(choose({a}, false, true, std::nullopt), ChooseOutcome::copiedWithoutPaste);
    EXPECT_EQ(choose({a}, false, true, to), ChooseOutcome::pasted);
    EXPECT_EQ(host.poster->posted().size(), 2);
    EXPECT_EQ(host.pasteboard->contents(),
              (std::vector<Pasteboard::Item>{{{plainText, "uno"}, marker}}));

    host.applications->quit(target.processID);
    EXPECT_EQ(choose({a}, false, true, to), ChooseOutcome::copiedWithoutPaste);
    EXPECT_EQ(host.poster->posted().size(), 2);
}

struct PasteBackTest : ::testing::Test {
    test::MemoryClipboardHost host;
    PasteBack pasteBack{PasteBack::Services{host.applications, host.clock, host.scheduler,
                                            host.poster, host.layout, host.primary}};

    void SetUp() override {
        host.applications->launch(target);
        host.applications->launch(panelHost);
        host.applications->bringToFront(panelHost.processID);
    }

    std::optional<bool> paste(std::optional<QString> text = u"texto"_s, bool concealed = false) {
        std::optional<bool> result;
        pasteBack.paste({target.processID}, text, concealed, [&](bool pasted) { result = pasted; });
        return result;
    }
    double runUntilDone(const std::optional<bool>& result) {
        const double start = host.clock->uptime();
        for (int i = 0; i < 200 && !result; ++i) {
            host.scheduler->advance(0.005);
        }
        return host.clock->uptime() - start;
    }
};

TEST_F(PasteBackTest, AFrontmostTargetGetsCommandVAtOnceWithTheMarker) {
    host.applications->bringToFront(target.processID);
    host.layout->setCharacter(9, u"v"_s);
    EXPECT_EQ(paste(), true);
    EXPECT_TRUE(host.applications->activationRequests().isEmpty());
    ASSERT_EQ(host.poster->posted().size(), 2);
    const InputEvent down = host.poster->posted()[0];
    const InputEvent up = host.poster->posted()[1];
    EXPECT_EQ(down.type, InputEventType::keyDown);
    EXPECT_EQ(up.type, InputEventType::keyUp);
    for (const InputEvent& event : {down, up}) {
        EXPECT_EQ(event.keyCode, 9);
        EXPECT_EQ(event.flags, InputEventFlags::command);
        EXPECT_EQ(event.marker, ClipboardPasteMarker::value);
        EXPECT_EQ(event.targetProcessID, target.processID);
    }
}

TEST_F(PasteBackTest, TheKeyIsTheOneThatTypesVOnTheCurrentLayout) {
    host.applications->bringToFront(target.processID);
    // Dvorak: "v" sits on the key of ANSI "."
    host.layout->setCharacter(9, u"k"_s);
    host.layout->setCharacter(47, u"v"_s);
    paste();
    EXPECT_EQ(host.poster->posted()[0].keyCode, 47);

    host.layout->clear();
    host.poster->clear();
    paste();
    EXPECT_EQ(host.poster->posted()[0].keyCode, 9);
}

TEST_F(PasteBackTest, ATargetThatComesToTheFrontLaterIsPastedIntoAfterSettling) {
    host.applications->setActivationHandler([](qint32) { return true; });
    const std::optional<bool>* pending = nullptr;
    std::optional<bool> result;
    pasteBack.paste({target.processID}, u"texto"_s, false, [&](bool pasted) { result = pasted; });
    pending = &result;
    host.scheduler->advance(0.2);
    host.applications->bringToFront(target.processID);
    const double waited = 0.2 + runUntilDone(*pending);
    EXPECT_EQ(result, true);
    EXPECT_NEAR(waited, 0.25, 0.015);
    EXPECT_EQ(host.applications->activationRequests(), QList<qint32>{target.processID});
}

TEST_F(PasteBackTest, NothingIsPostedWhenTheTargetCannotBePastedInto) {
    // Never in front: gives up about half a second after asking.
    host.applications->setActivationHandler([](qint32) { return true; });
    std::optional<bool> result;
    pasteBack.paste({target.processID}, u"texto"_s, false, [&](bool pasted) { result = pasted; });
    EXPECT_NEAR(runUntilDone(result), 0.5, 0.02);
    EXPECT_EQ(result, false);

    // Activation refused.
    host.applications->setActivationHandler([](qint32) { return false; });
    EXPECT_EQ(paste(), false);

    // Already gone.
    host.applications->quit(target.processID);
    EXPECT_EQ(paste(), false);
    EXPECT_TRUE(host.poster->posted().isEmpty());
}

// The editor has a dialog kept above the document the user typed in (a find-and-replace
// window), and the panel is in front.
TEST_F(PasteBackTest, TheWindowTheUserTypedInIsBroughtBackAndPastedInto) {
    const Applications::Window document = host.applications->openWindow(target.processID);
    const Applications::Window dialog = host.applications->openWindow(target.processID);
    host.applications->bringToFront(panelHost.processID);
    host.layout->setCharacter(9, u"v"_s);

    std::optional<bool> result;
    pasteBack.paste({target.processID, document}, u"texto"_s, false,
                    [&](bool pasted) { result = pasted; });
    runUntilDone(result);
    EXPECT_EQ(result, true);
    EXPECT_EQ(host.applications->windowActivationRequests(), QList{document});
    EXPECT_TRUE(host.applications->activationRequests().isEmpty());
    EXPECT_EQ(host.applications->activeWindow(), document);
    EXPECT_EQ(host.poster->posted().size(), 2);

    // Already in front, in another window of its application: that window is not the one.
    host.applications->focusWindow(dialog);
    host.poster->clear();
    result.reset();
    pasteBack.paste({target.processID, document}, u"texto"_s, false,
                    [&](bool pasted) { result = pasted; });
    runUntilDone(result);
    EXPECT_EQ(result, true);
    EXPECT_EQ(host.applications->windowActivationRequests(), (QList{document, document}));
    EXPECT_EQ(host.applications->activeWindow(), document);
}

// The panel went and the window manager gave the document the keyboard, then, a moment later,
// the dialog kept above it.
TEST_F(PasteBackTest, AWindowThatLosesTheKeyboardAsThePanelGoesIsBroughtBack) {
    const Applications::Window document = host.applications->openWindow(target.processID);
    const Applications::Window dialog = host.applications->openWindow(target.processID);
    host.applications->focusWindow(document);
    std::optional<bool> result;
    pasteBack.paste({target.processID, document}, u"texto"_s, false,
                    [&](bool pasted) { result = pasted; });
    host.applications->focusWindow(dialog);
    EXPECT_NEAR(runUntilDone(result), 2 * PasteBack::settleDelay, 0.015);
    EXPECT_EQ(result, true);
    EXPECT_EQ(host.applications->windowActivationRequests(), QList{document});
    EXPECT_EQ(host.applications->activeWindow(), document);
    EXPECT_EQ(host.poster->posted().size(), 2);
}

TEST_F(PasteBackTest, OnceTheWindowHasClosedTheApplicationIsPastedIntoAsAWhole) {
    const Applications::Window document = host.applications->openWindow(target.processID);
    host.applications->openWindow(target.processID);
    host.applications->closeWindow(document);
    std::optional<bool> result;
    pasteBack.paste({target.processID, document}, u"texto"_s, false,
                    [&](bool pasted) { result = pasted; });
    runUntilDone(result);
    EXPECT_EQ(result, true);
    EXPECT_TRUE(host.applications->windowActivationRequests().isEmpty());
    EXPECT_EQ(host.applications->activationRequests(), QList<qint32>{target.processID});
}

TEST_F(PasteBackTest, TheKeystrokeIsTheTargetWindowsOwn) {
    host.applications->setWindowClass(target.processID,
                                      Applications::WindowClass{u"xterm"_s, u"XTerm"_s, false});
    // One process with windows of two kinds: the one typed in is a text field, not a terminal.
    const Applications::Window field = host.applications->openWindow(
        target.processID, Applications::WindowClass{u"editor"_s, u"Editor"_s, false});
    host.applications->focusWindow(field);
    EXPECT_EQ(pasteBack.keystroke({target.processID, field}), PasteKeystroke::standard());
    std::optional<bool> result;
    pasteBack.paste({target.processID, field}, u"texto"_s, false,
                    [&](bool pasted) { result = pasted; });
    runUntilDone(result);
    EXPECT_EQ(result, true);
    ASSERT_EQ(host.poster->posted().size(), 2);
    EXPECT_EQ(host.poster->posted()[0].flags, InputEventFlags::command);
    EXPECT_TRUE(host.primary->lendings().isEmpty());
}

TEST_F(PasteBackTest, APasteIsReportedOnlyWhenBothKeyEventsWentOut) {
    host.applications->bringToFront(target.processID);
    host.poster->refuseAfter(1);
    EXPECT_EQ(paste(), false);
    EXPECT_EQ(host.poster->posted().size(), 1);
}

TEST_F(PasteBackTest, EachKindOfWindowGetsTheKeystrokeItPastesWith) {
    host.applications->bringToFront(target.processID);
    host.layout->setCharacter(9, u"v"_s);
    struct Case {
        const char* name;
        std::optional<Applications::WindowClass> window;
        std::int64_t keyCode;
        std::uint64_t flags;
        // What the primary selection was lent.
        QList<MemoryPrimarySelection::Lending> lent;
    };
    const std::uint64_t ctrl = InputEventFlags::command;
    const std::uint64_t shift = InputEventFlags::shift;
    const std::vector<Case> cases = {
        {"no class told", std::nullopt, 9, ctrl, {}},
        {"a text editor", Applications::WindowClass{u"gedit"_s, u"Gedit"_s, false}, 9, ctrl, {}},
        {"xterm",
         Applications::WindowClass{u"xterm"_s, u"XTerm"_s, false},
         114,
         shift,
         {{u"texto"_s, false}}},
        {"a VTE terminal its entry tells",
         Applications::WindowClass{u"lxterminal"_s, u"Lxterminal"_s, true},
         9,
         ctrl | shift,
         {}},
        {"a terminal whose entry is not found",
         Applications::WindowClass{u"gnome-terminal-server"_s, u"Gnome-terminal-server"_s, false},
         9,
         ctrl | shift,
         {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        host.poster->clear();
        host.primary = std::make_shared<MemoryPrimarySelection>();
        pasteBack = PasteBack{PasteBack::Services{host.applications, host.clock, host.scheduler,
                                                  host.poster, host.layout, host.primary}};
        host.applications->setWindowClass(target.processID, row.window);
        EXPECT_EQ(paste(), true);
        ASSERT_EQ(host.poster->posted().size(), 2);
        for (const InputEvent& event : host.poster->posted()) {
            EXPECT_EQ(event.keyCode, row.keyCode);
            EXPECT_EQ(event.flags, row.flags);
            EXPECT_EQ(event.marker, ClipboardPasteMarker::value);
        }
        EXPECT_EQ(host.primary->lendings(), row.lent);
    }
}

TEST_F(PasteBackTest, AWindowThatPastesOnlyThePrimarySelectionNeedsTextThere) {
    host.applications->bringToFront(target.processID);
    host.applications->setWindowClass(target.processID,
                                      Applications::WindowClass{u"xterm"_s, u"XTerm"_s, false});
    // An entry with no text (an image) cannot go there.
    EXPECT_EQ(paste(std::nullopt), false);
    // Nor can any text where the selection refuses it.
    host.primary->setRefusing(true);
    EXPECT_EQ(paste(), false);
    EXPECT_TRUE(host.poster->posted().isEmpty());
    EXPECT_TRUE(host.primary->lendings().isEmpty());
}

TEST_F(PasteBackTest, ALentTextThatIsNotPastedGoesAtOnce) {
    host.applications->bringToFront(target.processID);
    host.applications->setWindowClass(target.processID,
                                      Applications::WindowClass{u"xterm"_s, u"XTerm"_s, false});
    host.primary->select(u"lo seleccionado"_s);
    // No key event goes out; then the key goes down but not up.
    for (const int posted : {0, 1}) {
        SCOPED_TRACE(posted);
        host.poster->clear();
        host.poster->refuseAfter(posted);
        EXPECT_EQ(paste(u"contraseña"_s, true), false);
        EXPECT_EQ(host.primary->current(), u"lo seleccionado"_s);
        EXPECT_FALSE(host.primary->isConcealed());
        EXPECT_EQ(host.primary->endedEarly(), posted + 1);
    }
}

// Pastes are allowed; the target is an xterm in front, and the user has selected a text.
struct XtermChooseTest : ChooseTest {
    SourceApp xtermInFront() {
        host.system->trusted = true;
        host.applications->launch(target);
        host.applications->setWindowClass(target.processID,
                                          Applications::WindowClass{u"xterm"_s, u"XTerm"_s, false});
        host.applications->bringToFront(target.processID);
        host.primary->select(u"lo que el usuario seleccionó"_s);
        return SourceApp{target.identifier, target.name, target.processID};
    }
};

TEST_F(XtermChooseTest, APasteIntoXtermLendsThePrimarySelectionAndGivesTheUsersBack) {
    const QUuid a = copied({{{plainText, "ls -l"}}});
    const QUuid b = copied({{{plainText, "pwd"}}});
    const SourceApp to = xtermInFront();

    EXPECT_EQ(choose({a, b}, false, true, to), ChooseOutcome::pasted);
    // The clipboard holds the entries as for any paste; xterm reads them from the primary.
    EXPECT_EQ(host.pasteboard->contents(),
              (std::vector<Pasteboard::Item>{{{plainText, "ls -l\npwd"}, marker}}));
    EXPECT_EQ(host.primary->take(target.processID), u"ls -l\npwd"_s);
    EXPECT_EQ(host.primary->current(), u"lo que el usuario seleccionó"_s);
    ASSERT_EQ(host.poster->posted().size(), 2);
    EXPECT_EQ(host.poster->posted()[0].flags, InputEventFlags::shift);
}

TEST_F(XtermChooseTest, ClipboardManagersReadingTheLentTextDoNotEndTheLending) {
    const QUuid a = copied({{{plainText, "ls -l"}}});
    const SourceApp to = xtermInFront();
    EXPECT_EQ(choose({a}, false, true, to), ChooseOutcome::pasted);
    // A manager that syncs the primary selection reads it as soon as it changes hands.
    const qint32 manager = target.processID + 1;
    EXPECT_EQ(host.primary->take(manager), u"ls -l"_s);
    EXPECT_EQ(host.primary->take(target.processID), u"ls -l"_s);
    EXPECT_EQ(host.primary->current(), u"lo que el usuario seleccionó"_s);
}

TEST_F(XtermChooseTest, APrivateEntryIsLentToThePrimarySelectionConcealed) {
    const QUuid open = copied({{{plainText, "ls -l"}}});
    const QUuid secret = copied({{{plainText, "hunter2"}, {concealed, ""}}});
    const SourceApp to = xtermInFront();

    EXPECT_EQ(choose({secret}, false, true, to), ChooseOutcome::pasted);
    EXPECT_TRUE(host.primary->isConcealed());
    EXPECT_EQ(host.primary->take(target.processID), u"hunter2"_s);
    EXPECT_EQ(host.primary->current(), u"lo que el usuario seleccionó"_s);
    EXPECT_FALSE(host.primary->isConcealed());

    // With an open entry, as on the clipboard.
    EXPECT_EQ(choose({open, secret}, true, true, to), ChooseOutcome::pasted);
    EXPECT_EQ(choose({open}, false, true, to), ChooseOutcome::pasted);
    EXPECT_EQ(host.primary->lendings(),
              (QList<MemoryPrimarySelection::Lending>{
                  {u"hunter2"_s, true}, {u"ls -l\nhunter2"_s, true}, {u"ls -l"_s, false}}));
}

// The text of a chosen list of files is made on the choosing queue, which an ending program
// waits for: told at any file that it ends, the making stops there and gives nothing back.
TEST(PlainTextsTest, AListOfFilesGivesNoTextOnceAbandoned) {
    QByteArray list;
    QStringList paths;
    for (int i = 0; i < 100; ++i) {
        list += (i > 0 ? "\nfile:///home/ana/copia/" : "file:///home/ana/copia/") +
                QByteArray::number(i);
        paths.append(u"/home/ana/copia/"_s + QString::number(i));
    }
    const QList<QList<PasteboardItem>> payloads{{{{FileURLList::type, list}}}};
    int looks = 0;
    EXPECT_EQ(ClipboardHistoryFeature::plainTexts(payloads,
                                                  [&looks] {
                                                      ++looks;
                                                      return false;
                                                  }),
              QStringList{paths.join(QLatin1Char('\n'))});
    for (int endsAt = 1; endsAt <= looks; ++endsAt) {
        int asked = 0;
        EXPECT_EQ(ClipboardHistoryFeature::plainTexts(
                      payloads, [&asked, endsAt] { return ++asked >= endsAt; }),
                  QStringList())
            << "told at look " << endsAt << " of " << looks;
    }
}

} // namespace
} // namespace vellomira
