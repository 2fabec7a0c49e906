// The settings block, the hot-key recorder, the preview window and the key translation on
// Qt's offscreen platform, driven as a user would.
#include "App/ClipboardHistory/ClipboardHistorySettingsView.h"
#include "App/ClipboardHistory/FakeClipboardPanelFeature.h"
#include "App/ClipboardHistory/HotKeyRecorder.h"
#include "App/ClipboardHistory/PanelKeyTranslation.h"
#include "App/ClipboardHistory/PreviewWindow.h"
#include "Host/InputEvent.h"
#include "Host/Linux/DesktopCoordinates.h"
#include "Host/Memory/MemoryHotKeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

// X11 key codes of the test display's keyboard.
constexpr quint32 x11V = 55;
constexpr quint32 x11K = 45;
constexpr quint32 x11Delete = 22;
constexpr quint32 x11Escape = 9;

void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers, quint32 scanCode,
           const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
    QApplication::sendEvent(target, &event);
}

struct SettingsWidgetTest : ::testing::Test {
    test::FakeClipboardPanelFeature feature;
    MemoryHotKeys hotKeys;
    QStringList calls;
    std::unique_ptr<ClipboardHistorySettingsView> view =
        std::make_unique<ClipboardHistorySettingsView>(
            feature, true, false, [this] { calls.append(u"grant"_s); },
            [this] { calls.append(u"open"_s); }, &hotKeys, nullptr, PanelIcons{});
    QLineEdit elsewhere;

    void SetUp() override {
        view->show();
        elsewhere.show();
        QApplication::processEvents();
    }
};

TEST_F(SettingsWidgetTest, PartsShowByState) {
    EXPECT_TRUE(view->tryItBox()->isVisible());
    EXPECT_EQ(view->tryItText()->text(),
              u"Pruébalo: copia algo y pulsa "_s + feature.label(HotKeyCombo::default_) + u"."_s);
    EXPECT_TRUE(view->accessibilityNotice()->isVisible());
    EXPECT_FALSE(view->moreOptions()->isVisible());
    EXPECT_FALSE(view->clearFailure()->isVisible());

    view->chooseActionPicker()->setCurrentIndex(1);
    Q_EMIT view->chooseActionPicker()->activated(1);
    EXPECT_EQ(feature.settings().chooseAction, ClipboardHistorySettings::ChooseAction::copy);
    EXPECT_FALSE(view->accessibilityNotice()->isVisible());

    feature.notePanelOpened();
    EXPECT_FALSE(view->tryItBox()->isVisible());
    // Outside an X11 session nothing can be granted: the notice offers no button.
    view->chooseActionPicker()->setCurrentIndex(0);
    Q_EMIT view->chooseActionPicker()->activated(0);
    ASSERT_TRUE(view->accessibilityNotice()->isVisible());
    EXPECT_TRUE(view->accessibilityNotice()->findChildren<QPushButton*>().isEmpty());
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(SettingsWidgetTest, MoreOptionsWriteTheirSetting) {
    view->moreButton()->click();
    EXPECT_TRUE(view->moreOptions()->isVisible());
    EXPECT_EQ(view->limitPicker()->count(), 14);
    EXPECT_EQ(view->limitPicker()->currentText(), u"1.000 elementos"_s);
    EXPECT_EQ(view->resetPicker()->currentText(), u"5 minutos"_s);
    EXPECT_FALSE(view->storePrivateToggle()->isChecked());

    view->storePrivateToggle()->click();
    EXPECT_FALSE(feature.settings().ignorePrivate);
    view->limitPicker()->setCurrentIndex(13);
    Q_EMIT view->limitPicker()->activated(13);
    EXPECT_EQ(feature.settings().limit, HistoryLimit::days(365));
    view->resetPicker()->setCurrentIndex(0);
    Q_EMIT view->resetPicker()->activated(0);
    EXPECT_EQ(feature.settings().resetAfterMinutes, std::nullopt);
    view->linkTitlesToggle()->click();
    EXPECT_TRUE(feature.settings().fetchLinkTitles);

    // A change made elsewhere shows at once.
    ClipboardHistorySettings settings = feature.settings();
    settings.playSound = true;
    feature.setSettings(settings);
    EXPECT_TRUE(view->soundToggle()->isChecked());
}

TEST_F(SettingsWidgetTest, EmptyingAsksFirst) {
    view->clearButton()->click();
    QMessageBox* box = view->confirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), u"¿Vaciar el historial?"_s);
    // Wide enough for its title, its explanation in at most two lines.
    box->adjustSize();
    QLabel* explanation = box->findChild<QLabel*>(u"qt_msgbox_informativelabel"_s);
    ASSERT_NE(explanation, nullptr);
    EXPECT_GE(explanation->width() * 2,
              explanation->fontMetrics().horizontalAdvance(explanation->text()) * 21 / 20)
        << explanation->width();
    EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->windowTitle()) * 2);
    feature.clearFails = true;
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == u"Vaciar"_s) {
            button->click();
        }
    }
    QApplication::processEvents();
    EXPECT_EQ(feature.clearCalls, 1);
    EXPECT_TRUE(view->clearFailure()->isVisible());

    view->clearButton()->click();
    for (QAbstractButton* button : view->confirmation()->buttons()) {
        if (button->text() == u"Cancelar"_s) {
            button->click();
        }
    }
    QApplication::processEvents();
    EXPECT_EQ(feature.clearCalls, 1);
    EXPECT_TRUE(view->clearFailure()->isVisible());
}

TEST_F(SettingsWidgetTest, RecorderTakesTheNextKeyOfAnyWindow) {
    HotKeyRecorder* recorder = view->recorder();
    EXPECT_EQ(recorder->button()->text(), feature.label(HotKeyCombo::default_));
    recorder->button()->click();
    EXPECT_EQ(recorder->button()->text(), u"Pulsa el atajo…"_s);
    EXPECT_TRUE(hotKeys.isSuspended());

    // ⌃⌥K pressed while another field has the keyboard: recorded, and the field never sees it.
    elsewhere.setFocus();
    press(&elsewhere, Qt::Key_K, Qt::MetaModifier | Qt::AltModifier, x11K, u"k"_s);
    EXPECT_TRUE(elsewhere.text().isEmpty());
    ASSERT_EQ(feature.hotKeyRequests.size(), 1);
    EXPECT_EQ(feature.hotKeyRequests[0],
              (HotKeyCombo{40, HotKeyCombo::Modifiers::control | HotKeyCombo::Modifiers::option}));
    EXPECT_FALSE(hotKeys.isSuspended());
    EXPECT_EQ(recorder->button()->text(), feature.label(*feature.hotKeyRequests[0]));

    // ⌘K needs ⌃: explained under the row; typing afterwards goes to the field again.
    recorder->button()->click();
    press(&elsewhere, Qt::Key_K, Qt::ControlModifier, x11K, u"k"_s);
    ASSERT_NE(recorder->messageLabel(), nullptr);
    EXPECT_TRUE(recorder->messageLabel()->text().startsWith(u"Incluye Super"_s));
    QTest::keyClicks(&elsewhere, u"ab"_s);
    EXPECT_EQ(elsewhere.text(), u"ab"_s);

    // Escape cancels, Delete clears.
    recorder->button()->click();
    press(&elsewhere, Qt::Key_Escape, {}, x11Escape);
    EXPECT_EQ(feature.hotKeyRequests.size(), 2);
    recorder->button()->click();
    press(&elsewhere, Qt::Key_Backspace, Qt::MetaModifier | Qt::AltModifier, x11Delete);
    EXPECT_EQ(feature.hotKeyRequests.last(), std::nullopt);
    EXPECT_EQ(recorder->button()->text(), u"Sin atajo"_s);
}

TEST_F(SettingsWidgetTest, RecordingEndsWhenTheBlockGoesAway) {
    view->recorder()->button()->click();
    EXPECT_TRUE(hotKeys.isSuspended());
    // Modifiers alone record nothing.
    press(&elsewhere, Qt::Key_Control, Qt::ControlModifier, 37);
    EXPECT_TRUE(view->recorder()->model().isRecording());
    view->hide();
    EXPECT_FALSE(view->recorder()->model().isRecording());
    EXPECT_FALSE(hotKeys.isSuspended());
    press(&elsewhere, Qt::Key_V, {}, x11V, u"v"_s);
    EXPECT_EQ(elsewhere.text(), u"v"_s);
    EXPECT_TRUE(feature.hotKeyRequests.isEmpty());
}

TEST(PanelKeyTranslationTest, QtKeysInMacTerms) {
    QKeyEvent commandShiftZ(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier,
                            52, 0, 0, QString());
    const PanelKeyEvent redo = PanelKeyTranslation::keyDown(commandShiftZ);
    EXPECT_EQ(redo.keyCode, 6);
    EXPECT_EQ(redo.flags, InputEventFlags::command | InputEventFlags::shift);
    EXPECT_EQ(redo.charactersIgnoringModifiers, u"z"_s);

    // Without a scan code, named keys are still known by name.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(PanelKeyTranslation::keyDown(enter).keyCode, 76);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    EXPECT_EQ(PanelKeyTranslation::keyDown(up).keyCode, 126);
    EXPECT_TRUE(PanelKeyTranslation::keyDown(up).charactersIgnoringModifiers.isEmpty());
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(PanelKeyTranslation::keyDown(plus).charactersIgnoringModifiers, u"+"_s);
    EXPECT_EQ(PanelKeyTranslation::flags(Qt::MetaModifier | Qt::AltModifier),
              InputEventFlags::control | InputEventFlags::alternate);
}

TEST(PreviewWindowTest, ShowsPicturesTextsAndOtherFiles) {
    QTemporaryDir directory;
    const QString picture = directory.filePath(u"a.png"_s);
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(picture));
    const QString text = directory.filePath(u"b.txt"_s);
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hola");
    file.close();
    const QString other = directory.filePath(u"c.bin"_s);
    QFile binary(other);
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    binary.write(QByteArray("\x00\x01\x02", 3));
    binary.close();

    PreviewWindow preview;
    preview.resize(300, 200);
    int ended = 0;
    // An entry previewed from a temporary file is titled by the entry; files by their names.
    // The window goes beside the panel, on the side with room.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect panel(screen.left() + 20, screen.top() + 40, 300, 200);
    PreviewFiles files(QList<QUrl>{QUrl::fromLocalFile(picture)});
    files.setTitle(u"Captura de pantalla"_s);
    files.append(QUrl::fromLocalFile(text));
    files.append(QUrl::fromLocalFile(other));
    preview.show(files, [&] { ++ended; }, {DesktopCoordinates::fromQt(QRectF(panel))});
    QApplication::processEvents();
    // A key goes to the widget that has the keyboard, if any: the arrows must move through the
    // files and Space close, not click a button.
    const auto press = [&preview](Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr && focus->window() == &preview ? focus : &preview, key);
    };
    EXPECT_TRUE(preview.isVisible());
    EXPECT_EQ(preview.shownKind(), u"image"_s);
    EXPECT_EQ(preview.windowTitle(), u"Captura de pantalla"_s);
    EXPECT_GT(preview.frameGeometry().left(), panel.right());
    // Level with the panel: their title bars in line.
    EXPECT_EQ(preview.geometry().top(), panel.top());
    press(Qt::Key_Right);
    EXPECT_EQ(preview.shownKind(), u"text"_s);
    EXPECT_EQ(preview.windowTitle(), u"b.txt"_s);
    press(Qt::Key_Right);
    EXPECT_EQ(preview.shownKind(), u"file"_s);
    press(Qt::Key_Left);
    EXPECT_EQ(preview.shownKind(), u"text"_s);
    press(Qt::Key_Space);
    EXPECT_FALSE(preview.isVisible());
    EXPECT_EQ(ended, 1);
    preview.close();
    EXPECT_EQ(ended, 1);
}

// The rest of a long list comes while the window shows: a file after the list moves on with
// it, one before it stays where it is, and the count takes the new files.
TEST(PreviewWindowTest, FilesThatComeLaterKeepTheFileShown) {
    const auto file = [](const QString& name) {
        return QUrl::fromLocalFile(u"/nonexistent/vellomira/"_s + name);
    };
    const QList<QUrl> first = {file(u"a.txt"_s), file(u"1.pdf"_s), file(u"b.txt"_s)};
    const QList<QUrl> whole = {file(u"a.txt"_s), file(u"1.pdf"_s), file(u"2.pdf"_s),
                               file(u"3.pdf"_s), file(u"b.txt"_s)};
    struct Case {
        int moves;
        int shown;
        const char* title;
    } cases[] = {{0, 0, "a.txt"}, {1, 1, "1.pdf"}, {2, 4, "b.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        PreviewWindow preview;
        preview.show(first, [] {}, {});
        for (int i = 0; i < c.moves; ++i) {
            QTest::keyClick(&preview, Qt::Key_Right);
        }
        preview.update(whole, 2, 2);
        EXPECT_EQ(preview.current(), c.shown);
        EXPECT_EQ(preview.windowTitle(), QString::fromLatin1(c.title));
        EXPECT_EQ(preview.files().size(), 5);
    }
}

TEST(PreviewWindowTest, TheProgramsPreviewIsMadeAtItsFirstShowAndKept) {
    QTemporaryDir directory;
    const QString text = directory.filePath(u"b.txt"_s);
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hola");
    file.close();

    LazyPreviewWindow preview;
    int ended = 0;
    preview.close();
    EXPECT_FALSE(preview.isVisible());
    EXPECT_EQ(preview.window(), nullptr);

    preview.show(QList<QUrl>{QUrl::fromLocalFile(text)}, [&] { ++ended; }, {});
    PreviewWindow* const made = preview.window();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(preview.isVisible());
    EXPECT_EQ(made->shownKind(), u"text"_s);
    preview.close();
    EXPECT_FALSE(preview.isVisible());
    EXPECT_EQ(ended, 1);

    preview.show(QList<QUrl>{QUrl::fromLocalFile(text)}, [&] { ++ended; }, {});
    EXPECT_EQ(preview.window(), made);
    preview.close();
    EXPECT_EQ(ended, 2);
}

} // namespace
} // namespace vellomira
