// The history panel in the program as its entry builds it, over the in-memory hosts: the hot
// key, the status menu and the settings block reach it, it goes when its utility stops, and its
// and its settings' toggle buttons do for assistive technologies what their clicks do.
#include "App/ClipboardHistory/ClipboardHistorySettingsView.h"
#include "App/ClipboardHistory/HistoryGridView.h"
#include "App/ClipboardHistory/HistoryPanel.h"
#include "App/ClipboardHistory/HistoryPanelView.h"
#include "App/ClipboardHistory/HistoryPanelWindow.h"
#include "App/ClipboardHistory/HotKeyRecorder.h"
#include "App/ClipboardHistory/PreviewWindow.h"
#include "App/ProgramFixture.h"
#include "Support/CpuTimer.h"
#include "Support/HostileFiles.h"

#include <QAccessible>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;
using test::ProgramFixture;

const QString clipboardID = u"clipboard-history"_s;

struct PanelInProgramTest : ::testing::Test {
    ProgramFixture program;
    void SetUp() override {
        program.defaults->setBool(u"vellomira.onboarding.completed"_s, true);
        program.defaults->setBool(u"vellomira.features.clipboard-history.enabled"_s, true);
    }
    HistoryPanelController& controller() { return program.delegate->historyPanel()->controller(); }
    void pressHotKey() {
        ASSERT_TRUE(program.host.hotKeys->press(9, 4 | 2));
        program.host.settle();
    }
};

TEST_F(PanelInProgramTest, HotKeyAndMenuOpenThePanel) {
    AppDelegate& delegate = program.launch(true);
    ASSERT_NE(delegate.historyPanel(), nullptr);
    program.copyText("uno");
    pressHotKey();
    EXPECT_TRUE(controller().isOpen());
    ASSERT_NE(delegate.historyPanel()->window(), nullptr);
    EXPECT_TRUE(delegate.historyPanel()->window()->isVisible());
    EXPECT_EQ(controller().model().visible().size(), 1);
    pressHotKey();
    EXPECT_FALSE(controller().isOpen());

    delegate.openHistory();
    EXPECT_TRUE(controller().isOpen());
    // The panel's settings command opens the history's own settings, where its hot key is.
    controller().model().perform(PanelCommand::Kind::openSettings);
    EXPECT_FALSE(controller().isOpen());
    ASSERT_TRUE(delegate.window());
    EXPECT_EQ(program.model().page(), AppModel::Page::category(u"clipboard"_s));
}

TEST_F(PanelInProgramTest, ThePanelGoesWhenItsUtilityStopsOrTheProgramQuits) {
    AppDelegate& delegate = program.launch(true);
    delegate.openHistory();
    ASSERT_TRUE(controller().isOpen());
    program.model().setFeatureEnabled(false, clipboardID);
    EXPECT_FALSE(controller().isOpen());

    program.model().setFeatureEnabled(true, clipboardID);
    delegate.openHistory();
    delegate.applicationWillTerminate();
    EXPECT_FALSE(controller().isOpen());
}

TEST_F(PanelInProgramTest, ALinkOfMegabytesOpensThePanelAsFastAsShortEntries) {
    // Kept by an earlier run: a link of 20 MB without a blank (a copied data URL, say) among
    // ordinary entries. The index keeps its whole text.
    QList<ClipboardItem> items;
    for (int i = 0; i < 12; ++i) {
        ClipboardItem::Fields fields;
        fields.id = QUuid::createUuid();
        fields.kind = i == 0 ? ItemKind::link : ItemKind::text;
        fields.text = i == 0 ? u"https://example.org/?q="_s + QString(20 << 20, u'x')
                             : u"Entrada %1"_s.arg(i);
        fields.copiedAt = program.host.clock->now().addingSeconds(-i);
        fields.fingerprint = QString::number(i).rightJustified(64, u'0');
        fields.pasteboardTypes = {{u"public.utf8-plain-text"_s}};
        items.append(ClipboardItem::make(std::move(fields)));
    }
    program.host.files->putFile(test::MemoryClipboardHost::root + u"/index.json"_s,
                                HistoryIndex::make(items, {}).encoded());
    AppDelegate& delegate = program.launch(true);
    ASSERT_EQ(delegate.clipboardFeature()->store().items().size(), 12);

    pressHotKey();
    ASSERT_TRUE(controller().isOpen());
    HistoryGridView* grid = delegate.historyPanel()->window()->view()->grid();
    grid->viewport()->grab();
    pressHotKey();
    // Every opening lays out the tiles in view again. The work is counted in processor time, which
    // a loaded machine does not stretch; an opening over short entries alone takes a small part of
    // this bound in the sanitizer build, the whole link took seconds.
    const test::CpuTimer cpu;
    pressHotKey();
    ASSERT_TRUE(controller().isOpen());
    const QPixmap frame = grid->viewport()->grab();
    EXPECT_LT(cpu.elapsedMilliseconds(), 1000);
    EXPECT_FALSE(frame.isNull());
}

TEST_F(PanelInProgramTest, SpaceOverCopiedPipesAndDevicesPreviewsThemByName) {
    QTemporaryDir directory;
    const QString pipe = directory.filePath(u"tubería"_s);
    ASSERT_TRUE(test::makePipe(pipe));
    const QString zeros = directory.filePath(u"ceros.png"_s);
    ASSERT_TRUE(test::makeLinkToZeros(zeros));
    const QString note = directory.filePath(u"nota.txt"_s);
    QFile file(note);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hola");
    file.close();
    auto preview = std::make_shared<LazyPreviewWindow>();
    program.previewPanel = preview;
    AppDelegate& delegate = program.launch(true);

    // A file manager's copy of four files, one per item.
    std::vector<Pasteboard::Item> copied;
    for (const QString& path : {pipe, zeros, u"/dev/zero"_s, note}) {
        copied.push_back({{u"public.file-url"_s, QUrl::fromLocalFile(path).toEncoded()}});
    }
    program.host.pasteboard->copy(std::move(copied));
    program.host.advance(0.5);
    pressHotKey();
    ASSERT_TRUE(controller().isOpen());
    {
        // Opening the pipe for reading would wait for a writer for good.
        const test::Deadline deadline(120);
        QTest::keyClick(delegate.historyPanel()->window()->view()->grid(), Qt::Key_Space);
    }
    ASSERT_TRUE(preview->isVisible());
    PreviewWindow* window = preview->window();
    ASSERT_EQ(window->files().size(), 4);
    const char* shown[] = {"file", "file", "file", "text"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const test::Deadline deadline(120);
        window->showFile(i);
        EXPECT_EQ(window->shownKind(), QLatin1String(shown[i]));
    }
    preview->close();
}

TEST(PanelInProgramFrameTest, ASavedFrameOfNumbersNoWindowTakesOpensThePanelCentred) {
    // Each would overflow the conversion of the frame to whole pixels, which the sanitizer
    // build stops at.
    for (const QString& saved : {u"nan nan nan nan 0 0 1280 800 "_s, u"inf -inf inf inf "_s,
                                 u"1e308 1e308 1e308 1e308 0 0 1280 800 "_s}) {
        SCOPED_TRACE(saved.toStdString());
        ProgramFixture program;
        program.defaults->setBool(u"vellomira.onboarding.completed"_s, true);
        program.defaults->setBool(u"vellomira.features.clipboard-history.enabled"_s, true);
        program.defaults->setString(HistoryPanelController::frameKey, saved);
        AppDelegate& delegate = program.launch(true);
        ASSERT_TRUE(program.host.hotKeys->press(9, 4 | 2));
        program.host.settle();
        ASSERT_TRUE(delegate.historyPanel()->controller().isOpen());
        // Centred in the visible frame of the screen, 1280 × 770.
        EXPECT_EQ(delegate.historyPanel()->window()->frame(), (DesktopRect{250, 125, 780, 520}));
        EXPECT_EQ(program.defaults->stringValue(HistoryPanelController::frameKey),
                  u"250 125 780 520 0 0 1280 800 "_s);
    }
}

TEST_F(PanelInProgramTest, TheFeaturesPageHoldsTheSettingsBlock) {
    AppDelegate& delegate = program.launch();
    delegate.openWindow();
    QApplication::processEvents();
    auto* block = delegate.window()->findChild<ClipboardHistorySettingsView*>();
    ASSERT_NE(block, nullptr);
    // Its recorder suspends the utility's own hot key while it records.
    block->recorder()->button()->click();
    EXPECT_TRUE(program.host.hotKeys->isSuspended());
    EXPECT_FALSE(program.host.hotKeys->press(9, 4 | 2));
    block->recorder()->model().stop();
    EXPECT_FALSE(program.host.hotKeys->isSuspended());

    // "Abrir historial" of the try-it box opens the panel.
    for (QPushButton* button : block->findChildren<QPushButton*>()) {
        if (button->text() == u"Abrir historial"_s) {
            button->click();
        }
    }
    EXPECT_TRUE(controller().isOpen());
}

TEST_F(PanelInProgramTest, ToggleButtonsActionsDoWhatTheirClicksDo) {
    AppDelegate& delegate = program.launch();
    program.copyText("uno");
    delegate.openHistory();
    QApplication::processEvents();
    auto* panel = dynamic_cast<QWidget*>(delegate.historyPanel()->window());
    ASSERT_NE(panel, nullptr);
    delegate.openWindow();
    QApplication::processEvents();
    ClipboardHistoryFeature& feature = *delegate.clipboardFeature();
    struct Step {
        QWidget* window;
        QString button;
        std::function<bool()> done;
    };
    const QList<Step> steps = {
        {panel, u"Mantener encima"_s, [&] { return feature.settings().keepOnTop; }},
        // A sidebar's section is checked while it shows.
        {panel, u"Favoritos"_s,
         [&] { return controller().model().section() == HistorySection::favorites(); }},
        {delegate.window(), u"Sonido al copiar"_s, [&] { return feature.settings().playSound; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button.toStdString());
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(step.window);
        QAccessibleInterface* button = test::accessibleElement(window, step.button);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->state().checked);
        button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        // The click, then the sidebar's refresh it asks for.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            program.host.settle();
        }
        EXPECT_TRUE(step.done());
        EXPECT_TRUE(test::accessibleElement(window, step.button)->state().checked);
    }
}

} // namespace
} // namespace vellomira
