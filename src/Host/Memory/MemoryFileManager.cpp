#include "Host/Memory/MemoryFileManager.h"

#include "Host/Memory/ManualClock.h"
#include "Host/Memory/MemoryApplications.h"
#include "Host/Memory/MemoryPasteboard.h"
#include "Host/Scheduler.h"

#include <QUrl>
#include <algorithm>
#include <tuple>

namespace vellomira {

namespace {

const QString fileURLType = QStringLiteral("public.file-url");

// Identifiers of its Copy and Move menu items; every other item has an identifier of its own.
const QString copyIdentifier = QStringLiteral("_NS:8");
const QString pasteIdentifier = QStringLiteral("_NS:33");
const QString moveIdentifier = QStringLiteral("_NS:38");
const QString selectAllIdentifier = QStringLiteral("_NS:45");

constexpr std::int64_t keyC = 8;
constexpr std::int64_t keyV = 9;
constexpr std::int64_t keyReturn = 36;
constexpr std::int64_t keyDelete = 51;
constexpr std::int64_t keyEscape = 53;
constexpr std::int64_t keyDownArrow = 125;

QString parentOf(const QString& path) {
    if (path == QLatin1String("/")) {
        return {};
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString childPath(const QString& folder, const QString& name) {
    return folder == QLatin1String("/") ? QLatin1Char('/') + name
                                        : folder + QLatin1Char('/') + name;
}

bool isInside(const QString& path, const QString& folder) {
    return path == folder ||
           path.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'));
}

} // namespace

const QString MemoryFileManager::bundleIdentifier = QStringLiteral("com.apple.finder");

struct MemoryFileManager::Node {
    enum class Kind {
        application,
        menuBar,
        menuBarItem,
        menu,
        menuItem,
        window,
        splitGroup,
        sidebarScroll,
        sidebar,
        viewScroll,
        browser,
        columnScroll,
        fileView,
        entry,
        cell,
        icon,
        name,
        date,
        toolbar,
        searchField,
        pathBar,
        crumb,
        nameField,
        added,
    };

    Kind kind = Kind::application;
    int window = 0;
    // The view a file view and its entries belong to: switching views makes new elements.
    View view = View::icon;
    QString path;
    int index = 0;
    int sub = 0;

    static Node windowNode(int id) {
        Node node;
        node.kind = Kind::window;
        node.window = id;
        return node;
    }

    friend bool operator<(const Node& a, const Node& b) {
        return std::tie(a.kind, a.window, a.view, a.path, a.index, a.sub) <
               std::tie(b.kind, b.window, b.view, b.path, b.index, b.sub);
    }
};

struct MemoryFileManager::Description {
    QString role;
    std::optional<QString> subrole;
    std::optional<QString> identifier;
    std::optional<QString> title;
    std::optional<Node> parent;
    std::optional<Node> topLevel;
    std::optional<QList<Node>> children;
    std::map<QString, Reading> more;
};

struct MemoryFileManager::Window {
    int id = 0;
    QString folder;
    View view = View::icon;
    bool minimized = false;
    // Paths, in the order they were selected.
    QStringList selection;
};

struct MemoryFileManager::Menu {
    struct Item {
        QString identifier;
        QString title;
        bool enabled = true;
    };
    QString title;
    std::vector<Item> items;
};

struct MemoryFileManager::ObserverState {
    qint32 processID = 0;
    NotificationCallback callback;
    std::set<std::pair<quint64, QString>> registrations;
};

class MemoryFileManager::MemoryObserver final : public AccessibilityTree::Observer {
public:
    MemoryObserver(MemoryFileManager& owner, std::shared_ptr<ObserverState> state)
        : owner_(&owner), alive_(owner.alive_), state_(std::move(state)) {}

    std::optional<AccessibilityError> add(const AccessibilityElement& element,
                                          const QString& notification) override {
        if (!alive_.lock() || element.processID != state_->processID || !owner_->nodeOf(element)) {
            return AccessibilityError::invalidElement;
        }
        state_->registrations.emplace(element.id, notification);
        return std::nullopt;
    }

private:
    MemoryFileManager* owner_;
    std::weak_ptr<int> alive_;
    std::shared_ptr<ObserverState> state_;
};

MemoryFileManager::MemoryFileManager(MemoryApplications& applications, MemoryPasteboard& pasteboard,
                                     ManualClock& clock, Scheduler& scheduler, MenuTitles titles)
    : applications_(applications), pasteboard_(pasteboard), clock_(clock), scheduler_(scheduler),
      titles_(std::move(titles)) {
    entries_[QStringLiteral("/")] = true;
}

MemoryFileManager::~MemoryFileManager() = default;

// The process ----------------------------------------------------------------------------

void MemoryFileManager::launch(qint32 processID) {
    processID_ = processID;
    ids_.clear();
    nodes_.clear();
    timeouts_.clear();
    added_.clear();
    overrides_.clear();
    Applications::Application finder;
    finder.identifier = bundleIdentifier;
    finder.name = QStringLiteral("Finder");
    finder.processID = processID;
    applications_.launch(finder);
}

void MemoryFileManager::quit() {
    if (!processID_) {
        return;
    }
    const qint32 quitting = *processID_;
    processID_.reset();
    ids_.clear();
    nodes_.clear();
    applications_.quit(quitting);
}

std::optional<qint32> MemoryFileManager::processID() const {
    return processID_;
}

void MemoryFileManager::bringToFront() {
    if (processID_) {
        applications_.bringToFront(*processID_);
    }
}

// Elements -------------------------------------------------------------------------------

AccessibilityElement MemoryFileManager::elementOf(const Node& node) {
    auto it = ids_.find(node);
    if (it == ids_.end()) {
        it = ids_.emplace(node, nextID_).first;
        nodes_.emplace(nextID_, node);
        ++nextID_;
    }
    return {processID_.value_or(0), it->second};
}

std::optional<MemoryFileManager::Node>
MemoryFileManager::nodeOf(const AccessibilityElement& element) const {
    if (!processID_ || element.processID != *processID_) {
        return std::nullopt;
    }
    const auto it = nodes_.find(element.id);
    if (it == nodes_.end()) {
        return std::nullopt;
    }
    return it->second;
}

AccessibilityElement MemoryFileManager::application(qint32 processID) {
    if (processID_ != processID) {
        return {processID, 0};
    }
    return elementOf(Node{});
}

std::optional<AccessibilityError> MemoryFileManager::call(const AccessibilityElement& element) {
    ++calls_;
    if (!nodeOf(element)) {
        return AccessibilityError::invalidElement;
    }
    const auto timeout = timeouts_.find(element.id);
    const double limit = timeout == timeouts_.end() ? defaultMessagingTimeout : timeout->second;
    if (latency_ > limit) {
        clock_.sleep(limit);
        return AccessibilityError::cannotComplete;
    }
    clock_.sleep(latency_);
    // It may have quit while the call waited.
    if (!nodeOf(element)) {
        return AccessibilityError::invalidElement;
    }
    return std::nullopt;
}

std::optional<AccessibilityError>
MemoryFileManager::setMessagingTimeout(const AccessibilityElement& element, float seconds) {
    if (refusingTimeouts_) {
        return AccessibilityError::failure;
    }
    if (!nodeOf(element)) {
        return AccessibilityError::invalidElement;
    }
    if (seconds > 0.0F) {
        timeouts_[element.id] = seconds;
    } else {
        timeouts_.erase(element.id);
    }
    return std::nullopt;
}

AccessibilityTree::Reading MemoryFileManager::attribute(const AccessibilityElement& element,
                                                        const QString& name) {
    if (const auto error = call(element)) {
        return *error;
    }
    const auto overridden = overrides_.find({element.id, name});
    if (overridden != overrides_.end()) {
        return overridden->second;
    }
    return read(*nodeOf(element), name);
}

std::optional<AccessibilityError>
MemoryFileManager::performAction(const AccessibilityElement& element, const QString& action) {
    if (const auto error = call(element)) {
        return error;
    }
    if (actionError_) {
        return actionError_;
    }
    const Node node = *nodeOf(element);
    if (action != QLatin1String("AXPress")) {
        return AccessibilityError::actionUnsupported;
    }
    if (node.kind == Node::Kind::added) {
        const auto& attributes = added_[static_cast<std::size_t>(node.index)];
        const auto identifier = attributes.find(QStringLiteral("AXIdentifier"));
        if (identifier != attributes.end()) {
            if (const auto* value = std::get_if<AccessibilityValue>(&identifier->second)) {
                pressed_.append(value->toString().value_or(QString()));
            }
        }
        return std::nullopt;
    }
    if (node.kind != Node::Kind::menuItem) {
        return AccessibilityError::actionUnsupported;
    }
    const std::vector<Menu> all = menus();
    const Menu::Item item =
        all[static_cast<std::size_t>(node.index)].items[static_cast<std::size_t>(node.sub)];
    if (!item.enabled) {
        return AccessibilityError::cannotComplete;
    }
    pressed_.append(item.identifier);
    if (item.identifier == copyIdentifier) {
        copySelection();
    } else if (item.identifier == moveIdentifier) {
        bringHere(true);
    } else if (item.identifier == pasteIdentifier) {
        bringHere(false);
    } else if (item.identifier == selectAllIdentifier && front() != nullptr) {
        selectPaths(entries(front()->folder));
    }
    if (onPress_) {
        onPress_(item.identifier);
    }
    return std::nullopt;
}

std::unique_ptr<AccessibilityTree::Observer>
MemoryFileManager::observe(qint32 processID, NotificationCallback callback) {
    if (refusingObservers_ || processID_ != processID) {
        return nullptr;
    }
    auto state = std::make_shared<ObserverState>();
    state->processID = processID;
    state->callback = std::move(callback);
    observers_.push_back(state);
    return std::make_unique<MemoryObserver>(*this, state);
}

int MemoryFileManager::observerCount() const {
    return static_cast<int>(
        std::count_if(observers_.begin(), observers_.end(),
                      [](const auto& observer) { return !observer.expired(); }));
}

void MemoryFileManager::override(const AccessibilityElement& element, const QString& attribute,
                                 Reading reading) {
    overrides_.insert_or_assign({element.id, attribute}, std::move(reading));
}

AccessibilityElement MemoryFileManager::addElement(std::map<QString, Reading> attributes) {
    added_.push_back(std::move(attributes));
    Node node;
    node.kind = Node::Kind::added;
    node.index = static_cast<int>(added_.size()) - 1;
    return elementOf(node);
}

AccessibilityElement MemoryFileManager::windowElement(int id) {
    return elementOf(Node::windowNode(id));
}

AccessibilityElement MemoryFileManager::fileViewElement() {
    const Window* window = front();
    return window != nullptr ? elementOf(fileViewNode(*window)) : AccessibilityElement{};
}

AccessibilityElement MemoryFileManager::entryElement(const QString& name) {
    const Window* window = front();
    return window != nullptr ? elementOf(entryNode(*window, childPath(window->folder, name)))
                             : AccessibilityElement{};
}

AccessibilityElement MemoryFileManager::pathBarElement() {
    const Window* window = front();
    if (window == nullptr) {
        return {};
    }
    Node node;
    node.kind = Node::Kind::pathBar;
    node.window = window->id;
    return elementOf(node);
}

AccessibilityElement MemoryFileManager::menuElement(const QString& menuBarTitle) {
    const std::vector<Menu> all = menus();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].title == menuBarTitle) {
            Node node;
            node.kind = Node::Kind::menu;
            node.index = static_cast<int>(i);
            return elementOf(node);
        }
    }
    return {};
}

AccessibilityElement MemoryFileManager::menuItemElement(const QString& identifier) {
    const std::vector<Menu> all = menus();
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t j = 0; j < all[i].items.size(); ++j) {
            if (all[i].items[j].identifier == identifier) {
                Node node;
                node.kind = Node::Kind::menuItem;
                node.index = static_cast<int>(i);
                node.sub = static_cast<int>(j);
                return elementOf(node);
            }
        }
    }
    return {};
}

// The tree --------------------------------------------------------------------------------

MemoryFileManager::Window* MemoryFileManager::front() {
    for (Window& window : windows_) {
        if (!window.minimized) {
            return &window;
        }
    }
    return nullptr;
}

const MemoryFileManager::Window* MemoryFileManager::front() const {
    return const_cast<MemoryFileManager*>(this)->front();
}

MemoryFileManager::Window* MemoryFileManager::window(int id) {
    for (Window& window : windows_) {
        if (window.id == id) {
            return &window;
        }
    }
    return nullptr;
}

const MemoryFileManager::Window* MemoryFileManager::window(int id) const {
    return const_cast<MemoryFileManager*>(this)->window(id);
}

std::vector<MemoryFileManager::Menu> MemoryFileManager::menus() const {
    const Window* window = front();
    const bool hasWindow = window != nullptr;
    const QStringList selected = hasWindow ? window->selection : QStringList();
    QString copyTitle = titles_.copy;
    if (selected.size() == 1) {
        copyTitle =
            QString(titles_.copyOne).replace(QStringLiteral("^1"), nameOf(selected.front()));
    } else if (selected.size() > 1) {
        copyTitle = QString(titles_.copyMany)
                        .replace(QStringLiteral("^0"), QString::number(selected.size()));
    }
    const qsizetype held = pasteboardFiles().size();
    const QString moveTitle =
        held <= 1 ? titles_.moveOne
                  : QString(titles_.moveMany).replace(QStringLiteral("^0"), QString::number(held));
    const bool inFileView = hasWindow && focus_ == Focus::fileView;
    return {
        {QStringLiteral("Apple"), {{QStringLiteral("_NS:101"), QStringLiteral("About This Mac")}}},
        {QStringLiteral("Finder"),
         {{QStringLiteral("_NS:110"), QStringLiteral("About Finder")},
          {QStringLiteral("_NS:115"), QStringLiteral("Empty Trash\u2026")}}},
        {QStringLiteral("File"),
         {{QStringLiteral("_NS:120"), QStringLiteral("New Finder Window")},
          {QStringLiteral("_NS:125"), QStringLiteral("Close Window"), hasWindow}}},
        {QStringLiteral("Edit"),
         {{QStringLiteral("_NS:5"), QStringLiteral("Undo"), false},
          {QStringLiteral("_NS:11"), QStringLiteral("Cut"), false},
          {copyIdentifier, copyTitle, inFileView && !selected.isEmpty()},
          {pasteIdentifier, QStringLiteral("Paste"), inFileView && held > 0},
          {moveIdentifier, moveTitle, inFileView && held > 0},
          {selectAllIdentifier, QStringLiteral("Select All"), inFileView}}},
        {QStringLiteral("View"),
         {{QStringLiteral("_NS:60"), QStringLiteral("as Icons"), hasWindow},
          {QStringLiteral("_NS:61"), QStringLiteral("as List"), hasWindow}}},
        {QStringLiteral("Go"),
         {{QStringLiteral("_NS:70"), QStringLiteral("Enclosing Folder"), hasWindow}}},
        {QStringLiteral("Window"),
         {{QStringLiteral("_NS:80"), QStringLiteral("Minimize"), hasWindow}}},
        {QStringLiteral("Help"), {{QStringLiteral("_NS:90"), QStringLiteral("Finder Help")}}},
    };
}

MemoryFileManager::Node MemoryFileManager::fileViewNode(const Window& window) const {
    Node node;
    node.kind = Node::Kind::fileView;
    node.window = window.id;
    node.view = window.view;
    return node;
}

MemoryFileManager::Node MemoryFileManager::entryNode(const Window& window,
                                                     const QString& path) const {
    Node node;
    node.kind = Node::Kind::entry;
    node.window = window.id;
    node.view = window.view;
    node.path = path;
    return node;
}

QList<MemoryFileManager::Node> MemoryFileManager::selectionNodes(const Window& window) const {
    QList<Node> nodes;
    for (const QString& path : window.selection) {
        nodes.append(entryNode(window, path));
    }
    return nodes;
}

std::optional<MemoryFileManager::Node> MemoryFileManager::focusedNode() const {
    const Window* window = front();
    if (window == nullptr) {
        return std::nullopt;
    }
    Node node;
    node.window = window->id;
    switch (focus_) {
    case Focus::fileView:
        return fileViewNode(*window);
    case Focus::nameField:
        if (window->selection.size() != 1) {
            return fileViewNode(*window);
        }
        node.kind = Node::Kind::nameField;
        return node;
    case Focus::searchField:
        node.kind = Node::Kind::searchField;
        return node;
    case Focus::sidebar:
        node.kind = Node::Kind::sidebar;
        return node;
    }
    return std::nullopt;
}

std::optional<MemoryFileManager::Description> MemoryFileManager::describe(const Node& node) {
    using Kind = Node::Kind;
    const auto elements = [this](const QList<Node>& nodes) {
        QList<AccessibilityElement> handles;
        for (const Node& each : nodes) {
            handles.append(elementOf(each));
        }
        return AccessibilityValue::elements(handles);
    };
    const auto make = [&node](Kind kind, QString path = {}, int index = 0) {
        Node made;
        made.kind = kind;
        made.window = node.window;
        made.view = node.view;
        made.path = std::move(path);
        made.index = index;
        return made;
    };
    Description d;
    const Window* shown = node.window != 0 ? window(node.window) : nullptr;
    if (node.window != 0) {
        if (shown == nullptr) {
            return std::nullopt;
        }
        d.topLevel = Node::windowNode(node.window);
    }
    const std::vector<Menu> all =
        node.kind >= Kind::menuBar && node.kind <= Kind::menuItem ? menus() : std::vector<Menu>();
    switch (node.kind) {
    case Kind::application: {
        d.role = QStringLiteral("AXApplication");
        d.title = QStringLiteral("Finder");
        QList<Node> children;
        for (const Window& each : windows_) {
            children.append(Node::windowNode(each.id));
        }
        Node bar;
        bar.kind = Kind::menuBar;
        children.append(bar);
        d.children = children;
        d.more.insert_or_assign(QStringLiteral("AXMenuBar"),
                                AccessibilityValue::element(elementOf(bar)));
        if (const Window* focused = front()) {
            d.more.insert_or_assign(
                QStringLiteral("AXFocusedWindow"),
                AccessibilityValue::element(elementOf(Node::windowNode(focused->id))));
        } else {
            d.more.insert_or_assign(QStringLiteral("AXFocusedWindow"), AccessibilityError::noValue);
        }
        if (const auto focused = focusedNode()) {
            d.more.insert_or_assign(QStringLiteral("AXFocusedUIElement"),
                                    AccessibilityValue::element(elementOf(*focused)));
        } else {
            d.more.insert_or_assign(QStringLiteral("AXFocusedUIElement"),
                                    AccessibilityError::noValue);
        }
        const auto frontmost = applications_.frontmost();
        d.more.insert_or_assign(
            QStringLiteral("AXFrontmost"),
            AccessibilityValue::boolean(frontmost && frontmost->processID == processID_));
        break;
    }
    case Kind::menuBar: {
        d.role = QStringLiteral("AXMenuBar");
        d.parent = Node{};
        QList<Node> children;
        for (std::size_t i = 0; i < all.size(); ++i) {
            children.append(make(Kind::menuBarItem, {}, static_cast<int>(i)));
        }
        d.children = children;
        break;
    }
    case Kind::menuBarItem:
    case Kind::menu:
    case Kind::menuItem: {
        if (node.index < 0 || node.index >= static_cast<int>(all.size())) {
            return std::nullopt;
        }
        const Menu& menu = all[static_cast<std::size_t>(node.index)];
        if (node.kind == Kind::menuBarItem) {
            d.role = QStringLiteral("AXMenuBarItem");
            d.title = menu.title;
            Node bar;
            bar.kind = Kind::menuBar;
            d.parent = bar;
            d.children = QList<Node>{make(Kind::menu, {}, node.index)};
        } else if (node.kind == Kind::menu) {
            d.role = QStringLiteral("AXMenu");
            d.parent = make(Kind::menuBarItem, {}, node.index);
            QList<Node> children;
            for (std::size_t j = 0; j < menu.items.size(); ++j) {
                Node item = make(Kind::menuItem, {}, node.index);
                item.sub = static_cast<int>(j);
                children.append(item);
            }
            d.children = children;
        } else {
            if (node.sub < 0 || node.sub >= static_cast<int>(menu.items.size())) {
                return std::nullopt;
            }
            const Menu::Item& item = menu.items[static_cast<std::size_t>(node.sub)];
            d.role = QStringLiteral("AXMenuItem");
            d.identifier = item.identifier;
            d.title = item.title;
            d.parent = make(Kind::menu, {}, node.index);
            d.children = QList<Node>();
            d.more.insert_or_assign(QStringLiteral("AXEnabled"),
                                    AccessibilityValue::boolean(item.enabled));
        }
        break;
    }
    case Kind::window: {
        d.role = QStringLiteral("AXWindow");
        d.subrole = QStringLiteral("AXStandardWindow");
        d.identifier = QStringLiteral("FinderWindow");
        d.title = shown->folder == QLatin1String("/") ? QStringLiteral("Macintosh HD")
                                                      : nameOf(shown->folder);
        d.parent = Node{};
        d.children = QList<Node>{make(Kind::splitGroup), make(Kind::toolbar), make(Kind::pathBar)};
        d.more.insert_or_assign(QStringLiteral("AXMinimized"),
                                AccessibilityValue::boolean(shown->minimized));
        break;
    }
    case Kind::splitGroup:
        d.role = QStringLiteral("AXSplitGroup");
        d.parent = *d.topLevel;
        d.children = QList<Node>{make(Kind::sidebarScroll), make(Kind::viewScroll)};
        break;
    case Kind::sidebarScroll:
        d.role = QStringLiteral("AXScrollArea");
        d.parent = make(Kind::splitGroup);
        d.children = QList<Node>{make(Kind::sidebar)};
        break;
    case Kind::sidebar:
        d.role = QStringLiteral("AXOutline");
        d.parent = make(Kind::sidebarScroll);
        d.children = QList<Node>();
        d.more.insert_or_assign(QStringLiteral("AXSelectedRows"), AccessibilityValue::array({}));
        break;
    case Kind::viewScroll:
        d.role = QStringLiteral("AXScrollArea");
        d.parent = make(Kind::splitGroup);
        d.children =
            QList<Node>{shown->view == View::column ? make(Kind::browser) : fileViewNode(*shown)};
        break;
    case Kind::browser:
    case Kind::columnScroll:
        if (shown->view != View::column) {
            return std::nullopt;
        }
        if (node.kind == Kind::browser) {
            d.role = QStringLiteral("AXBrowser");
            d.identifier = QStringLiteral("ColumnView");
            d.parent = make(Kind::viewScroll);
            d.children = QList<Node>{make(Kind::columnScroll)};
        } else {
            d.role = QStringLiteral("AXScrollArea");
            d.parent = make(Kind::browser);
            d.children = QList<Node>{fileViewNode(*shown)};
        }
        break;
    case Kind::fileView: {
        if (node.view != shown->view) {
            return std::nullopt;
        }
        QList<Node> children;
        for (const QString& path : entries(shown->folder)) {
            children.append(entryNode(*shown, path));
        }
        d.children = children;
        const AccessibilityValue selected = elements(selectionNodes(*shown));
        switch (shown->view) {
        case View::icon:
            d.role = QStringLiteral("AXList");
            d.identifier = QStringLiteral("IconView");
            break;
        case View::gallery:
            d.role = QStringLiteral("AXList");
            d.identifier = QStringLiteral("GalleryView");
            break;
        case View::list:
            d.role = QStringLiteral("AXOutline");
            d.identifier = QStringLiteral("ListView");
            break;
        case View::column:
            d.role = QStringLiteral("AXList");
            break;
        }
        d.parent = shown->view == View::column ? make(Kind::columnScroll) : make(Kind::viewScroll);
        d.more.insert_or_assign(shown->view == View::list ? QStringLiteral("AXSelectedRows")
                                                          : QStringLiteral("AXSelectedChildren"),
                                selected);
        break;
    }
    case Kind::entry:
    case Kind::cell:
    case Kind::icon:
    case Kind::name:
    case Kind::date: {
        if (node.view != shown->view || !exists(node.path) ||
            parentOf(node.path) != shown->folder) {
            return std::nullopt;
        }
        const bool list = shown->view == View::list;
        const AccessibilityValue url = AccessibilityValue::url(urlOf(node.path));
        if (node.kind == Kind::entry) {
            d.parent = fileViewNode(*shown);
            if (list) {
                d.role = QStringLiteral("AXRow");
                d.children =
                    QList<Node>{make(Kind::cell, node.path, 0), make(Kind::cell, node.path, 1)};
            } else if (shown->view == View::column) {
                d.role = QStringLiteral("AXGroup");
                d.children = QList<Node>{make(Kind::name, node.path)};
            } else {
                d.role = QStringLiteral("AXImage");
                d.title = nameOf(node.path);
                d.children = QList<Node>();
                d.more.insert_or_assign(QStringLiteral("AXURL"), url);
            }
        } else if ((!list && node.kind != Kind::name) ||
                   (node.kind == Kind::name && !list && shown->view != View::column)) {
            // Only rows of the list view have cells, and only rows and columns name fields.
            return std::nullopt;
        } else if (node.kind == Kind::cell) {
            d.role = QStringLiteral("AXCell");
            d.parent = entryNode(*shown, node.path);
            d.children = node.index == 0
                             ? QList<Node>{make(Kind::icon, node.path), make(Kind::name, node.path)}
                             : QList<Node>{make(Kind::date, node.path)};
        } else if (node.kind == Kind::icon) {
            d.role = QStringLiteral("AXImage");
            d.parent = make(Kind::cell, node.path, 0);
            d.more.insert_or_assign(QStringLiteral("AXURL"), url);
        } else if (node.kind == Kind::name) {
            d.role = QStringLiteral("AXTextField");
            d.parent = list ? make(Kind::cell, node.path, 0) : entryNode(*shown, node.path);
            d.more.insert_or_assign(QStringLiteral("AXURL"), url);
            d.more.insert_or_assign(QStringLiteral("AXValue"),
                                    AccessibilityValue::string(nameOf(node.path)));
        } else {
            d.role = QStringLiteral("AXStaticText");
            d.parent = make(Kind::cell, node.path, 1);
            d.more.insert_or_assign(QStringLiteral("AXValue"),
                                    AccessibilityValue::string(QStringLiteral("Hoy")));
        }
        if (!d.children) {
            d.children = QList<Node>();
        }
        break;
    }
    case Kind::toolbar:
        d.role = QStringLiteral("AXToolbar");
        d.parent = *d.topLevel;
        d.children = QList<Node>{make(Kind::searchField)};
        break;
    case Kind::searchField:
        d.role = QStringLiteral("AXTextField");
        d.subrole = QStringLiteral("AXSearchField");
        d.parent = make(Kind::toolbar);
        d.children = QList<Node>();
        break;
    case Kind::pathBar: {
        d.role = QStringLiteral("AXList");
        d.parent = *d.topLevel;
        QList<Node> crumbs;
        for (QString folder = shown->folder; !folder.isEmpty(); folder = parentOf(folder)) {
            crumbs.prepend(make(Kind::crumb, folder));
        }
        d.children = crumbs;
        break;
    }
    case Kind::crumb:
        if (!isInside(shown->folder, node.path)) {
            return std::nullopt;
        }
        d.role = QStringLiteral("AXStaticText");
        d.parent = make(Kind::pathBar);
        d.children = QList<Node>();
        d.more.insert_or_assign(QStringLiteral("AXURL"), AccessibilityValue::url(urlOf(node.path)));
        d.more.insert_or_assign(QStringLiteral("AXValue"),
                                AccessibilityValue::string(nameOf(node.path)));
        break;
    case Kind::nameField: {
        if (front() != shown || focus_ != Focus::nameField || shown->selection.size() != 1) {
            return std::nullopt;
        }
        d.role = QStringLiteral("AXTextField");
        d.parent = entryNode(*shown, shown->selection.front());
        d.children = QList<Node>();
        d.more.insert_or_assign(QStringLiteral("AXValue"),
                                AccessibilityValue::string(nameOf(shown->selection.front())));
        break;
    }
    case Kind::added:
        return std::nullopt;
    }
    return d;
}

AccessibilityTree::Reading MemoryFileManager::read(const Node& node, const QString& name) {
    if (node.kind == Node::Kind::added) {
        const auto& attributes = added_[static_cast<std::size_t>(node.index)];
        const auto it = attributes.find(name);
        return it != attributes.end() ? it->second
                                      : Reading(AccessibilityError::attributeUnsupported);
    }
    const std::optional<Description> d = describe(node);
    if (!d) {
        return AccessibilityError::invalidElement;
    }
    const auto text = [](const std::optional<QString>& value) -> Reading {
        if (!value) {
            return AccessibilityError::attributeUnsupported;
        }
        return AccessibilityValue::string(*value);
    };
    const auto element = [this](const std::optional<Node>& value) -> Reading {
        if (!value) {
            return AccessibilityError::noValue;
        }
        return AccessibilityValue::element(elementOf(*value));
    };
    if (name == QLatin1String("AXRole")) {
        return AccessibilityValue::string(d->role);
    }
    if (name == QLatin1String("AXSubrole")) {
        return text(d->subrole);
    }
    if (name == QLatin1String("AXIdentifier")) {
        return text(d->identifier);
    }
    if (name == QLatin1String("AXTitle")) {
        return text(d->title);
    }
    if (name == QLatin1String("AXParent")) {
        return element(d->parent);
    }
    if (name == QLatin1String("AXTopLevelUIElement") || name == QLatin1String("AXWindow")) {
        return element(d->topLevel);
    }
    if (name == QLatin1String("AXChildren")) {
        if (!d->children) {
            return AccessibilityError::attributeUnsupported;
        }
        QList<AccessibilityElement> children;
        for (const Node& child : *d->children) {
            children.append(elementOf(child));
        }
        return AccessibilityValue::elements(children);
    }
    const auto more = d->more.find(name);
    if (more != d->more.end()) {
        return more->second;
    }
    return AccessibilityError::attributeUnsupported;
}

// Files ------------------------------------------------------------------------------------

void MemoryFileManager::addFolder(const QString& path) {
    for (QString folder = path; !folder.isEmpty(); folder = parentOf(folder)) {
        entries_[folder] = true;
    }
}

void MemoryFileManager::addFile(const QString& path) {
    addFolder(parentOf(path));
    entries_[path] = false;
}

bool MemoryFileManager::exists(const QString& path) const {
    return entries_.contains(path);
}

bool MemoryFileManager::isFolder(const QString& path) const {
    const auto it = entries_.find(path);
    return it != entries_.end() && it->second;
}

QUrl MemoryFileManager::urlOf(const QString& path) const {
    // Folders are named with a trailing slash, as the real one names them.
    if (isFolder(path) && path != QLatin1String("/")) {
        return QUrl::fromLocalFile(path + QLatin1Char('/'));
    }
    return QUrl::fromLocalFile(path);
}

QStringList MemoryFileManager::entries(const QString& folder) const {
    QStringList paths;
    for (const auto& [path, folderFlag] : entries_) {
        if (path != QLatin1String("/") && parentOf(path) == folder) {
            paths.append(path);
        }
    }
    return paths;
}

QStringList MemoryFileManager::contents(const QString& folder) const {
    QStringList names;
    for (const QString& path : entries(folder)) {
        names.append(nameOf(path));
    }
    names.sort();
    return names;
}

QStringList MemoryFileManager::pasteboardFiles() const {
    QStringList paths;
    for (const Pasteboard::Item& item : pasteboard_.contents()) {
        const auto representation =
            std::find_if(item.begin(), item.end(), [](const Pasteboard::Representation& each) {
                return each.type == fileURLType;
            });
        const QUrl url = representation != item.end()
                             ? QUrl(QString::fromUtf8(representation->data), QUrl::StrictMode)
                             : QUrl();
        // Anything but files on the pasteboard leaves nothing to paste or move.
        if (!url.isValid() || !url.isLocalFile()) {
            return {};
        }
        QString path = url.toLocalFile();
        if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
            path.chop(1);
        }
        paths.append(path);
    }
    return paths;
}

bool MemoryFileManager::transferEntry(const QString& path, const QString& folder, bool move) {
    const QString target = childPath(folder, nameOf(path));
    // Nothing there, a name already taken, or a folder into itself: the real one refuses too.
    if (!exists(path) || !isFolder(folder) || target == path || exists(target) ||
        isInside(folder, path)) {
        return false;
    }
    std::map<QString, bool> arrived;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (!isInside(it->first, path)) {
            ++it;
            continue;
        }
        arrived[target + it->first.mid(path.size())] = it->second;
        it = move ? entries_.erase(it) : std::next(it);
    }
    entries_.merge(arrived);
    if (move) {
        for (Window& each : windows_) {
            each.selection.removeAll(path);
            if (isInside(each.folder, path)) {
                each.folder = target + each.folder.mid(path.size());
            }
        }
    }
    return true;
}

// What it does -------------------------------------------------------------------------------

void MemoryFileManager::writeToPasteboard(const QStringList& paths) {
    std::vector<Pasteboard::Item> items;
    for (const QString& path : paths) {
        items.push_back({{fileURLType, urlOf(path).toString(QUrl::FullyEncoded).toUtf8()}});
    }
    pasteboard_.copy(items);
    if (copyWritesTwice_) {
        pasteboard_.copy(items);
    }
}

void MemoryFileManager::copySelection() {
    const Window* window = front();
    if (window == nullptr || window->selection.isEmpty()) {
        return;
    }
    const QStringList paths = window->selection;
    if (copyDelay_ <= 0.0) {
        writeToPasteboard(paths);
        return;
    }
    const std::weak_ptr<int> alive = alive_;
    clock_.at(clock_.uptime() + copyDelay_, [this, alive, paths] {
        if (alive.lock()) {
            writeToPasteboard(paths);
        }
    });
}

void MemoryFileManager::bringHere(bool move) {
    Window* window = front();
    if (window == nullptr) {
        return;
    }
    const QString folder = window->folder;
    QStringList arrived;
    for (const QString& path : pasteboardFiles()) {
        if (transferEntry(path, folder, move)) {
            arrived.append(childPath(folder, nameOf(path)));
        }
    }
    selectPaths(arrived);
}

void MemoryFileManager::openSelection() {
    const Window* window = front();
    if (window == nullptr || window->selection.isEmpty()) {
        return;
    }
    if (window->selection.size() == 1 && isFolder(window->selection.front())) {
        goTo(window->selection.front());
        return;
    }
    opened_.append(window->selection);
}

void MemoryFileManager::trashSelection() {
    const Window* window = front();
    if (window == nullptr || window->selection.isEmpty()) {
        return;
    }
    addFolder(trash_);
    for (const QString& path : QStringList(window->selection)) {
        transferEntry(path, trash_, true);
    }
    selectPaths({});
}

void MemoryFileManager::selectPaths(const QStringList& paths) {
    Window* window = front();
    if (window == nullptr) {
        return;
    }
    window->selection = paths;
    notifySelection(*window);
}

void MemoryFileManager::receive(const InputEvent& event) {
    if (event.type != InputEventType::keyDown || !processID_ ||
        (event.targetProcessID != 0 && event.targetProcessID != *processID_)) {
        return;
    }
    received_.append(event);
    Window* window = front();
    if (window == nullptr) {
        return;
    }
    const std::uint64_t modifiers = event.flags & InputEventFlags::modifiers;
    const std::int64_t key = event.keyCode;
    switch (focus_) {
    case Focus::nameField:
        if ((key == keyReturn || key == keyEscape) && modifiers == 0) {
            focus(Focus::fileView);
        }
        return;
    case Focus::searchField:
        if (key == keyEscape) {
            focus(Focus::fileView);
        }
        return;
    case Focus::sidebar:
        return;
    case Focus::fileView:
        break;
    }
    if (key == keyC && modifiers == InputEventFlags::command) {
        copySelection();
    } else if (key == keyV && modifiers == InputEventFlags::command) {
        bringHere(false);
    } else if (key == keyV &&
               modifiers == (InputEventFlags::command | InputEventFlags::alternate)) {
        bringHere(true);
    } else if (key == keyDownArrow && modifiers == InputEventFlags::command) {
        openSelection();
    } else if (key == keyReturn && modifiers == 0 && window->selection.size() == 1) {
        focus(Focus::nameField);
    } else if (key == keyDelete && modifiers == InputEventFlags::command) {
        trashSelection();
    }
}

// The user ---------------------------------------------------------------------------------

int MemoryFileManager::openWindow(const QString& folder, View view) {
    addFolder(folder);
    Window opened;
    opened.id = nextWindow_++;
    opened.folder = folder;
    opened.view = view;
    windows_.insert(windows_.begin(), opened);
    focus_ = Focus::fileView;
    notify(Node::windowNode(opened.id), QStringLiteral("AXWindowCreated"));
    notify(Node::windowNode(opened.id), QStringLiteral("AXFocusedWindowChanged"));
    notifyFocus();
    return opened.id;
}

bool MemoryFileManager::restack(int id, bool minimized) {
    const auto it = std::find_if(windows_.begin(), windows_.end(),
                                 [id](const Window& each) { return each.id == id; });
    if (it == windows_.end()) {
        return false;
    }
    Window moved = *it;
    moved.minimized = minimized;
    windows_.erase(it);
    windows_.insert(minimized ? windows_.end() : windows_.begin(), moved);
    focus_ = Focus::fileView;
    return true;
}

void MemoryFileManager::focusWindow(int id) {
    if (restack(id, false)) {
        notify(Node::windowNode(id), QStringLiteral("AXFocusedWindowChanged"));
        notifyFocus();
    }
}

void MemoryFileManager::minimize(int id) {
    if (!restack(id, true)) {
        return;
    }
    notify(Node::windowNode(id), QStringLiteral("AXWindowMiniaturized"));
    if (const Window* next = front()) {
        notify(Node::windowNode(next->id), QStringLiteral("AXFocusedWindowChanged"));
    }
    notifyFocus();
}

void MemoryFileManager::goTo(const QString& folder) {
    Window* window = front();
    if (window == nullptr) {
        return;
    }
    addFolder(folder);
    window->folder = folder;
    window->selection.clear();
    focus_ = Focus::fileView;
    notify(Node::windowNode(window->id), QStringLiteral("AXTitleChanged"));
    notifySelection(*window);
}

void MemoryFileManager::setView(View view) {
    if (Window* window = front()) {
        window->view = view;
        notifyFocus();
    }
}

void MemoryFileManager::select(const QStringList& names) {
    const Window* window = front();
    if (window == nullptr) {
        return;
    }
    QStringList paths;
    for (const QString& name : names) {
        const QString path = childPath(window->folder, name);
        if (exists(path)) {
            paths.append(path);
        }
    }
    selectPaths(paths);
}

QStringList MemoryFileManager::selection() const {
    QStringList names;
    if (const Window* window = front()) {
        for (const QString& path : window->selection) {
            names.append(nameOf(path));
        }
    }
    return names;
}

std::optional<QString> MemoryFileManager::frontFolder() const {
    const Window* window = front();
    return window != nullptr ? std::optional<QString>(window->folder) : std::nullopt;
}

void MemoryFileManager::focus(Focus part) {
    focus_ = part;
    notifyFocus();
}

// Notifications ----------------------------------------------------------------------------

void MemoryFileManager::notify(const Node& node, const QString& notification) {
    if (!processID_) {
        return;
    }
    const AccessibilityElement element = elementOf(node);
    const AccessibilityElement whole = elementOf(Node{});
    std::erase_if(observers_, [](const auto& observer) { return observer.expired(); });
    for (const auto& weak : observers_) {
        const auto state = weak.lock();
        if (!state || state->processID != *processID_ ||
            (!state->registrations.contains({whole.id, notification}) &&
             !state->registrations.contains({element.id, notification}))) {
            continue;
        }
        // Delivered later on the main thread, as the real observers' run-loop sources are.
        scheduler_.post([weak, element, notification] {
            if (const auto live = weak.lock()) {
                live->callback(element, notification);
            }
        });
    }
}

void MemoryFileManager::notifySelection(const Window& window) {
    notify(fileViewNode(window), window.view == View::list
                                     ? QStringLiteral("AXSelectedRowsChanged")
                                     : QStringLiteral("AXSelectedChildrenChanged"));
}

void MemoryFileManager::notifyFocus() {
    notify(focusedNode().value_or(Node{}), QStringLiteral("AXFocusedUIElementChanged"));
}

} // namespace vellomira
