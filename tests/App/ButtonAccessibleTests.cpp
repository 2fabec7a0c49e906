// The program's buttons for assistive technologies: they read as Qt's own element reads them,
// and each of their actions does what a click does, once the call that asked has returned.
#include "App/ButtonAccessible.h"
#include "App/ClipboardHistory/SidebarButton.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

using Build = std::function<QAbstractButton*(QWidget* window)>;

// All a screen reader is told of an element, in one line that a failure shows whole.
std::string reading(QAccessibleInterface* element) {
    static_assert(sizeof(QAccessible::State) == sizeof(quint64));
    const QAccessible::State state = element->state();
    quint64 bits = 0;
    std::memcpy(&bits, &state, sizeof bits);
    QStringList parts = {u"role %1"_s.arg(int(element->role())), u"state %1"_s.arg(bits, 0, 16),
                         u"children %1"_s.arg(element->childCount())};
    for (int index = 0; index < element->childCount(); ++index) {
        QAccessibleInterface* child = element->child(index);
        parts << u"child %1 %2 at %3"_s.arg(index)
                     .arg(QString::fromLatin1(child->object()->metaObject()->className()))
                     .arg(element->indexOfChild(child));
    }
    for (const QAccessible::Text text :
         {QAccessible::Name, QAccessible::Description, QAccessible::Accelerator, QAccessible::Help,
          QAccessible::Value}) {
        parts << u"text %1 '%2'"_s.arg(int(text)).arg(element->text(text));
    }
    for (const auto& [other, relation] : element->relations()) {
        parts << u"relation %1 to %2"_s.arg(int(relation))
                     .arg(QString::fromLatin1(other->object()->metaObject()->className()));
    }
    return parts.join(u"; "_s).toStdString();
}

std::string actions(QAccessibleInterface* element) {
    QStringList parts;
    for (const QString& action : element->actionInterface()->actionNames()) {
        parts << action + u" ["_s +
                     element->actionInterface()->keyBindingsForAction(action).join(u","_s) + u"]"_s;
    }
    return parts.join(u", "_s).toStdString();
}

// Each button is laid out in the window, as a view's are.
template <typename Button>
Button* added(QWidget* window, Button* button) {
    window->layout()->addWidget(button);
    return button;
}

template <typename Button>
Button* checkable(Button* button, bool checked = false) {
    button->setCheckable(true);
    button->setChecked(checked);
    return button;
}

QToolButton* toolButton(QWidget* window, const QString& text) {
    auto* button = added(window, new QToolButton(window));
    button->setText(text);
    return button;
}

QPushButton* pushButton(QWidget* window, const QString& text) {
    return added(window, new QPushButton(text, window));
}

QToolButton* menuButton(QWidget* window, QToolButton::ToolButtonPopupMode mode) {
    QToolButton* button = toolButton(window, u"Salida"_s);
    button->setPopupMode(mode);
    auto* menu = new QMenu(button);
    menu->addAction(u"Altavoces"_s);
    button->setMenu(menu);
    return button;
}

QPushButton* pushMenuButton(QWidget* window) {
    QPushButton* button = pushButton(window, u"Preajustes"_s);
    auto* menu = new QMenu(button);
    menu->addAction(u"Graves"_s);
    button->setMenu(menu);
    return button;
}

// Two checkable push buttons that are one choice, the first chosen: the mixer's device tabs.
QPushButton* tab(QWidget* window, int chosen) {
    auto* group = new QButtonGroup(window);
    QPushButton* tabs[] = {checkable(pushButton(window, u"Salidas"_s), true),
                           checkable(pushButton(window, u"Entradas"_s))};
    for (QPushButton* each : tabs) {
        group->addButton(each);
    }
    return tabs[chosen];
}

// Checked while its section shows, which its click alone does not change.
SidebarButton* section(QWidget* window, bool shown) {
    auto* section = added(window, new SidebarButton(u"Favoritos"_s, u"star"_s, {}, window));
    section->setSelected(shown);
    return section;
}

struct ButtonAccessibleTest : ::testing::Test {
    std::unique_ptr<QWidget> page = std::make_unique<QWidget>();

    ButtonAccessibleTest() {
        new QVBoxLayout(page.get());
        page->show();
    }
    ~ButtonAccessibleTest() override { ButtonAccessible::install(); }

    // A button and its element as Qt's own factory makes it, the program's put aside.
    QAccessibleInterface* qtElement(const Build& build) {
        QAccessible::removeFactory(ButtonAccessible::factory);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(build(page.get()));
        ButtonAccessible::install();
        return element;
    }
    QAccessibleInterface* element(QAbstractButton* button) {
        ButtonAccessible::install();
        return QAccessible::queryAccessibleInterface(button);
    }
};

TEST_F(ButtonAccessibleTest, EveryButtonReadsAsQtReadsIt) {
    struct Case {
        const char* what;
        Build build;
        // What differs from Qt's actions: none but where Qt offers no way to do the click.
        std::optional<std::string> actions = std::nullopt;
    };
    const QList<Case> cases = {
        {"a checkable tool button named for screen readers, with a tip, that the row listens to",
         [](QWidget* window) {
             QToolButton* button = checkable(toolButton(window, {}), true);
             button->setAccessibleName(u"Ecualizador de Tono"_s);
             button->setAccessibleDescription(u"Ajustado"_s);
             button->setAutoRaise(true);
             QObject::connect(button, &QToolButton::clicked, window, [] {});
             return button;
         }},
        {"a tool button made checkable after it was named",
         [](QWidget* window) {
             QToolButton* button = toolButton(window, {});
             button->setAccessibleName(u"Información de Altavoces"_s);
             button->setToolTip(u"Información"_s);
             return checkable(button);
         }},
        {"a tool button holding labels: a device row's choice",
         [](QWidget* window) {
             QToolButton* button = checkable(toolButton(window, {}));
             auto* labels = new QHBoxLayout(button);
             labels->addWidget(new QLabel(u"✓"_s, button));
             labels->addWidget(new QLabel(u"Altavoces"_s, button));
             button->setAccessibleName(u"Usar Altavoces como salida predeterminada"_s);
             return button;
         }},
        {"a push button holding a label",
         [](QWidget* window) {
             QPushButton* button = pushButton(window, {});
             (new QHBoxLayout(button))->addWidget(new QLabel(u"Abrir"_s, button));
             return button;
         }},
        {"a tool button whose text has a mnemonic and a literal ampersand",
         [](QWidget* window) { return toolButton(window, u"&Graves && agudos"_s); }},
        {"the chosen tab", [](QWidget* window) { return tab(window, 0); }},
        {"the other tab", [](QWidget* window) { return tab(window, 1); }},
        {"a default push button with a mnemonic",
         [](QWidget* window) {
             QPushButton* button = pushButton(window, u"&Aceptar"_s);
             button->setDefault(true);
             return button;
         }},
        {"a push button with a shortcut",
         [](QWidget* window) {
             QPushButton* button = pushButton(window, u"Restablecer"_s);
             button->setShortcut(QKeySequence(u"Ctrl+R"_s));
             return button;
         }},
        {"an auto-exclusive push button",
         [](QWidget* window) {
             QPushButton* button = checkable(pushButton(window, u"Uno"_s));
             button->setAutoExclusive(true);
             return button;
         }},
        {"a check box half checked",
         [](QWidget* window) {
             auto* box = added(window, new QCheckBox(u"Abrir al &iniciar sesión"_s, window));
             box->setTristate(true);
             box->setCheckState(Qt::PartiallyChecked);
             return box;
         }},
        {"a radio button",
         [](QWidget* window) { return added(window, new QRadioButton(u"Grande"_s, window)); }},
        {"a held-down button",
         [](QWidget* window) {
             QToolButton* button = toolButton(window, u"Silenciar"_s);
             button->setDown(true);
             return button;
         }},
        {"a disabled checkable button",
         [](QWidget* window) {
             QToolButton* button = checkable(toolButton(window, u"Silenciar"_s));
             button->setEnabled(false);
             return button;
         }},
        {"a sidebar's section", [](QWidget* window) { return section(window, true); }},
        {"a tool button that drops its menu down after a while",
         [](QWidget* window) { return menuButton(window, QToolButton::DelayedPopup); }},
        {"a push button with a menu", pushMenuButton},
        // Qt's element offers a menu that it does not open: here it opens, and the button can
        // be given the keyboard like any other.
        {"a tool button whose click opens its menu",
         [](QWidget* window) { return menuButton(window, QToolButton::InstantPopup); },
         "ShowMenu [], SetFocus []"},
        // Qt's element offers the menu twice, the click never.
        {"a tool button with a menu beside its click",
         [](QWidget* window) { return menuButton(window, QToolButton::MenuButtonPopup); },
         "ShowMenu [], Press [], SetFocus []"},
        // Qt's element offers nothing at all.
        {"a tool button that would pop up a menu it does not have",
         [](QWidget* window) {
             QToolButton* button = toolButton(window, u"Opciones"_s);
             button->setPopupMode(QToolButton::InstantPopup);
             return button;
         },
         "Press [], SetFocus []"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QAccessibleInterface* qt = qtElement(c.build);
        QAccessibleInterface* ours = element(c.build(page.get()));
        ASSERT_EQ(dynamic_cast<ButtonAccessible*>(qt), nullptr);
        ASSERT_NE(dynamic_cast<ButtonAccessible*>(ours), nullptr);
        EXPECT_EQ(reading(ours), reading(qt));
        EXPECT_EQ(actions(ours), c.actions.value_or(actions(qt)));
    }
}

TEST_F(ButtonAccessibleTest, EveryActionDoesWhatAClickDoesOnceTheCallIsOver) {
    struct Case {
        const char* what;
        Build build;
        QString action;
    };
    const QList<Case> cases = {
        {"a checkable tool button",
         [](QWidget* window) { return checkable(toolButton(window, u"Ecualizador"_s)); },
         u"Toggle"_s},
        {"a checked tool button",
         [](QWidget* window) { return checkable(toolButton(window, u"Ecualizador"_s), true); },
         u"Toggle"_s},
        {"the chosen tab, which stays chosen", [](QWidget* window) { return tab(window, 0); },
         u"Toggle"_s},
        {"the other tab", [](QWidget* window) { return tab(window, 1); }, u"Toggle"_s},
        {"a check box",
         [](QWidget* window) {
             return added(window, new QCheckBox(u"Reproducir sonido"_s, window));
         },
         u"Toggle"_s},
        {"a sidebar's section", [](QWidget* window) { return section(window, false); },
         u"Toggle"_s},
        {"a push button", [](QWidget* window) { return pushButton(window, u"Borrar"_s); },
         u"Press"_s},
        {"a tool button", [](QWidget* window) { return toolButton(window, u"Copiar UID"_s); },
         u"Press"_s},
    };
    // What the widgets listening to a button hear, and what it shows after.
    struct Heard {
        int clicks = 0;
        int toggles = 0;
        bool operator==(const Heard&) const = default;
    };
    const auto listen = [](QAbstractButton* button, Heard& heard) {
        QObject::connect(button, &QAbstractButton::clicked, [&heard] { ++heard.clicks; });
        QObject::connect(button, &QAbstractButton::toggled, [&heard] { ++heard.toggles; });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QAbstractButton* clicked = c.build(page.get());
        Heard byClick;
        listen(clicked, byClick);
        clicked->click();

        QAbstractButton* acted = c.build(page.get());
        QAccessibleInterface* ours = element(acted);
        ASSERT_TRUE(ours->actionInterface()->actionNames().contains(c.action));
        Heard byAction;
        listen(acted, byAction);
        const bool checkedBefore = acted->isChecked();
        ours->actionInterface()->doAction(c.action);
        EXPECT_EQ(byAction, Heard{});
        EXPECT_EQ(acted->isChecked(), checkedBefore);
        QCoreApplication::processEvents();
        EXPECT_EQ(byAction.clicks, 1);
        EXPECT_EQ(byAction, byClick);
        EXPECT_EQ(acted->isChecked(), clicked->isChecked());
        EXPECT_EQ(ours->state().checked, acted->isChecked());
    }
}

TEST_F(ButtonAccessibleTest, ADisabledButtonOffersAndDoesNothing) {
    QToolButton* button = checkable(toolButton(page.get(), u"Silenciar"_s));
    button->setEnabled(false);
    bool clicked = false;
    QObject::connect(button, &QToolButton::clicked, [&clicked] { clicked = true; });
    QAccessibleInterface* ours = element(button);
    EXPECT_TRUE(ours->actionInterface()->actionNames().isEmpty());
    ours->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QCoreApplication::processEvents();
    EXPECT_FALSE(clicked);
    EXPECT_FALSE(button->isChecked());
}

// The menu runs a loop of its own: it opens once the screen reader's call has returned.
TEST_F(ButtonAccessibleTest, ShowMenuOpensTheMenuOnceTheCallIsOver) {
    const QList<std::pair<const char*, Build>> cases = {
        {"a tool button whose click opens its menu",
         [](QWidget* window) { return menuButton(window, QToolButton::InstantPopup); }},
        {"a tool button that drops its menu down after a while",
         [](QWidget* window) { return menuButton(window, QToolButton::DelayedPopup); }},
        {"a push button with a menu", pushMenuButton},
    };
    for (const auto& [what, build] : cases) {
        SCOPED_TRACE(what);
        QAbstractButton* button = build(page.get());
        QAccessibleInterface* ours = element(button);
        ours->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        QWidget* opened = nullptr;
        // Runs inside the menu's loop, if it opened.
        QTimer::singleShot(0, [&opened] {
            opened = QApplication::activePopupWidget();
            if (opened != nullptr) {
                opened->close();
            }
        });
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_NE(opened, nullptr);
        EXPECT_EQ(opened, button->findChild<QMenu*>());
    }
}

} // namespace
} // namespace vellomira
