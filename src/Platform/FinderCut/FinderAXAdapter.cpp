#include "Platform/FinderCut/FinderAXAdapter.h"

#include "Features/FinderCut/FinderClipboardProof.h"
#include "Features/FinderCut/FinderCutContextRetention.h"
#include "Host/AccessibilityTree.h"
#include "Host/Applications.h"
#include "Host/Clock.h"
#include "Host/Pasteboard.h"
#include "Host/SystemEnvironment.h"
#include "Platform/FinderCut/FinderCutRuntimePolicy.h"
#include "Platform/FinderCut/FinderFileURL.h"

#include <QSet>
#include <QStringList>
#include <algorithm>

namespace vellomira {

namespace {

// Every call may keep the queue waiting this long at most, so that a file manager that hangs
// costs a few hundredths of a second, never the cut.
constexpr float messagingTimeout = 0.025F;

constexpr double editingPhase = 0.075;
constexpr double focusedViewPhase = 0.1;
constexpr double inspectionPhase = 0.25;
constexpr double pressPhase = 0.25;

// Lists longer than this make the read fail rather than be cut short: a partial selection
// would move the wrong files.
constexpr qsizetype maximumElements = 256;
// Element visits of one inspection, all selected elements together.
constexpr int visitBudget = 256;
constexpr int maximumURLDepth = 5;
constexpr int maximumPathDepth = 4;

// The file manager writes the pasteboard a moment after its Copy is pressed.
constexpr double copyPoll = 0.01;
constexpr double copyWait = 0.35;

const QString copyIdentifier = QStringLiteral("_NS:8");
const QString moveIdentifier = QStringLiteral("_NS:38");
const QString fileURLType = QStringLiteral("public.file-url");

QStringList absoluteStrings(const QList<QUrl>& urls) {
    QStringList strings;
    for (const QUrl& url : urls) {
        strings.append(FinderFileURL::absoluteString(url));
    }
    return strings;
}

} // namespace

FinderAXAdapter::FinderAXAdapter(FinderCommandNames names, const FinderHosts& hosts)
    : names_(std::move(names)), accessibility_(hosts.accessibility),
      applications_(hosts.applications), pasteboard_(hosts.pasteboard), system_(hosts.system),
      clock_(hosts.clock) {}

// Reads ------------------------------------------------------------------------------------

void FinderAXAdapter::beginPhase(double seconds) {
    deadline_ = clock_->uptime() + seconds;
}

std::optional<AccessibilityValue> FinderAXAdapter::value(const AccessibilityElement& element,
                                                         const QString& attribute) {
    if (!(clock_->uptime() < deadline_) ||
        accessibility_->setMessagingTimeout(element, messagingTimeout)) {
        return std::nullopt;
    }
    const AccessibilityTree::Reading reading = accessibility_->attribute(element, attribute);
    if (const auto* found = std::get_if<AccessibilityValue>(&reading)) {
        return *found;
    }
    return std::nullopt;
}

std::optional<AccessibilityElement> FinderAXAdapter::element(const AccessibilityElement& of,
                                                             const QString& attribute) {
    const auto found = value(of, attribute);
    return found ? found->toElement() : std::nullopt;
}

std::optional<QString> FinderAXAdapter::string(const AccessibilityElement& of,
                                               const QString& attribute) {
    const auto found = value(of, attribute);
    return found ? found->toString() : std::nullopt;
}

std::optional<bool> FinderAXAdapter::boolean(const AccessibilityElement& of,
                                             const QString& attribute) {
    const auto found = value(of, attribute);
    return found ? found->toBoolean() : std::nullopt;
}

std::optional<QList<AccessibilityElement>> FinderAXAdapter::elements(const AccessibilityElement& of,
                                                                     const QString& attribute) {
    const auto found = value(of, attribute);
    auto list = found ? found->toElements() : std::nullopt;
    if (!list || list->size() > maximumElements) {
        return std::nullopt;
    }
    return list;
}

// The focused window and its view -------------------------------------------------------------

bool FinderAXAdapter::isActiveFinder(qint32 processID) {
    const auto front = applications_->frontmost();
    return front && front->processID == processID &&
           front->identifier == FinderCutRuntimePolicy::finderBundleIdentifier &&
           !applications_->isTerminated(processID);
}

std::optional<FinderAXAdapter::FocusedWindow>
FinderAXAdapter::focusedFinderWindow(qint32 processID) {
    if (!system_->isAccessibilityTrusted() || !isActiveFinder(processID)) {
        return std::nullopt;
    }
    const AccessibilityElement application = accessibility_->application(processID);
    const auto window = element(application, QStringLiteral("AXFocusedWindow"));
    if (!window || string(*window, QStringLiteral("AXRole")) != QStringLiteral("AXWindow") ||
        string(*window, QStringLiteral("AXSubrole")) != QStringLiteral("AXStandardWindow") ||
        string(*window, QStringLiteral("AXIdentifier")) != QStringLiteral("FinderWindow") ||
        boolean(*window, QStringLiteral("AXMinimized")) != false) {
        return std::nullopt;
    }
    const auto focus = element(application, QStringLiteral("AXFocusedUIElement"));
    if (!focus || element(*focus, QStringLiteral("AXTopLevelUIElement")) != window) {
        return std::nullopt;
    }
    return FocusedWindow{application, *window, *focus};
}

bool FinderAXAdapter::stillFocused(const AccessibilityElement& application,
                                   const AccessibilityElement& window,
                                   const AccessibilityElement& focus) {
    return element(application, QStringLiteral("AXFocusedWindow")) == window &&
           element(application, QStringLiteral("AXFocusedUIElement")) == focus;
}

std::optional<FinderFileView> FinderAXAdapter::fileView(const AccessibilityElement& focus) {
    const auto role = string(focus, QStringLiteral("AXRole"));
    const auto identifier = string(focus, QStringLiteral("AXIdentifier"));
    QList<FinderElementKind> ancestors;
    if (role == QStringLiteral("AXList") && !identifier) {
        auto ancestor = element(focus, QStringLiteral("AXParent"));
        while (ancestor) {
            ancestors.append({string(*ancestor, QStringLiteral("AXRole")),
                              string(*ancestor, QStringLiteral("AXIdentifier"))});
            if (ancestors.size() == 3) {
                break;
            }
            ancestor = element(*ancestor, QStringLiteral("AXParent"));
        }
    }
    return classifyFinderFileView(role, identifier, ancestors);
}

bool FinderAXAdapter::isEditingText(qint32 processID) {
    beginPhase(editingPhase);
    const AccessibilityElement application = accessibility_->application(processID);
    const auto focus = element(application, QStringLiteral("AXFocusedUIElement"));
    if (!focus) {
        return false;
    }
    return FinderCutContextRetention::invalidatesIntent(string(*focus, QStringLiteral("AXRole")));
}

std::optional<FinderFocusedFileView> FinderAXAdapter::focusedFileView(qint32 processID) {
    beginPhase(focusedViewPhase);
    const auto focused = focusedFinderWindow(processID);
    if (!focused) {
        return std::nullopt;
    }
    const auto view = fileView(focused->focus);
    if (!view) {
        return std::nullopt;
    }
    const auto selection = elements(focused->focus, selectionAttribute(*view));
    if (!selection) {
        return std::nullopt;
    }
    return FinderFocusedFileView{processID, focused->window, focused->focus, *view, *selection};
}

// Inspection ---------------------------------------------------------------------------------

std::shared_ptr<const FinderAXSnapshot> FinderAXAdapter::inspect(qint32 processID) {
    beginPhase(inspectionPhase);
    const auto focused = focusedFinderWindow(processID);
    if (!focused) {
        return nullptr;
    }
    const auto view = fileView(focused->focus);
    if (!view) {
        return nullptr;
    }
    const auto selection = elements(focused->focus, selectionAttribute(*view));
    if (!selection) {
        return nullptr;
    }
    int remaining = visitBudget;
    QList<QUrl> files;
    QSet<QString> seen;
    for (const AccessibilityElement& selected : *selection) {
        const auto urls = selectedURLs(selected, 0, remaining);
        const auto file = urls ? singleURL(*urls) : std::nullopt;
        // Two selected elements naming one file would make the selection unprovable.
        if (!file || seen.contains(FinderFileURL::absoluteString(*file))) {
            return nullptr;
        }
        seen.insert(FinderFileURL::absoluteString(*file));
        files.append(*file);
    }
    if (!(clock_->uptime() < deadline_) || !isActiveFinder(processID) ||
        !stillFocused(focused->application, focused->window, focused->focus)) {
        return nullptr;
    }
    auto place = pathIdentity(focused->window, 0);
    if (!place || place->isEmpty()) {
        return nullptr;
    }
    return std::make_shared<const FinderAXSnapshot>(processID, focused->window, focused->focus,
                                                    files, *place, clock_->uptime());
}

std::optional<QList<QUrl>> FinderAXAdapter::selectedURLs(const AccessibilityElement& of, int depth,
                                                         int& remaining) {
    if (depth > maximumURLDepth || remaining < 1) {
        return std::nullopt;
    }
    --remaining;
    if (const auto url = value(of, QStringLiteral("AXURL"))) {
        const auto file = FinderFileURL::fromValue(*url);
        return file ? std::optional<QList<QUrl>>({*file}) : std::nullopt;
    }
    const auto children = elements(of, QStringLiteral("AXChildren"));
    if (!children) {
        return std::nullopt;
    }
    QList<QUrl> urls;
    for (const AccessibilityElement& child : *children) {
        if (const auto below = selectedURLs(child, depth + 1, remaining)) {
            urls.append(*below);
        }
    }
    return urls.isEmpty() ? std::nullopt : std::optional<QList<QUrl>>(urls);
}

std::optional<QList<QUrl>> FinderAXAdapter::pathIdentity(const AccessibilityElement& of,
                                                         int depth) {
    if (depth > maximumPathDepth) {
        return std::nullopt;
    }
    const auto children = elements(of, QStringLiteral("AXChildren"));
    if (!children) {
        return std::nullopt;
    }
    QList<QList<QUrl>> candidates;
    for (const AccessibilityElement& child : *children) {
        const auto role = string(child, QStringLiteral("AXRole"));
        if (role == QStringLiteral("AXSplitGroup")) {
            if (const auto inside = pathIdentity(child, depth + 1)) {
                candidates.append(*inside);
            }
            continue;
        }
        // The path bar is the one list without an identifier; the file views have theirs.
        if (role != QStringLiteral("AXList") || string(child, QStringLiteral("AXIdentifier"))) {
            continue;
        }
        const auto items = elements(child, QStringLiteral("AXChildren"));
        if (!items || items->isEmpty()) {
            continue;
        }
        QList<QUrl> urls;
        for (const AccessibilityElement& item : *items) {
            const auto url =
                string(item, QStringLiteral("AXRole")) == QStringLiteral("AXStaticText")
                    ? value(item, QStringLiteral("AXURL"))
                    : std::nullopt;
            const auto folder = url ? FinderFileURL::fromValue(*url) : std::nullopt;
            if (!folder) {
                urls.clear();
                break;
            }
            urls.append(*folder);
        }
        if (!urls.isEmpty()) {
            candidates.append(urls);
        }
    }
    if (candidates.size() != 1) {
        return std::nullopt;
    }
    return candidates.front();
}

bool FinderAXAdapter::sameContext(const FinderAXSnapshot& a, const FinderAXSnapshot& b,
                                  bool selection) {
    return a.processID() == b.processID() && a.pathIdentity() == b.pathIdentity() &&
           a.window() == b.window() && a.focus() == b.focus() &&
           (!selection || a.files() == b.files());
}

// The pasteboard -----------------------------------------------------------------------------

std::optional<FinderClipboardSnapshot> FinderAXAdapter::clipboard() {
    Pasteboard& pasteboard = *pasteboard_;
    const qint64 count = pasteboard.changeCount();
    // Bounds on what another program's copy may cost to read: 256 file URLs of the longest
    // paths fit well within them.
    constexpr qint64 listLimit = 4 * 1024 * 1024;
    constexpr qint64 urlLimit = 64 * 1024;
    const std::vector<QStringList> types = pasteboard.itemTypes(count, listLimit);
    if (types.empty() || types.size() > static_cast<std::size_t>(maximumElements)) {
        return std::nullopt;
    }
    QList<QUrl> files;
    for (std::size_t item = 0; item < types.size(); ++item) {
        if (!types[item].contains(fileURLType)) {
            return std::nullopt;
        }
        const Pasteboard::Read data =
            pasteboard.data(count, static_cast<int>(item), fileURLType, urlLimit);
        const auto file = data.outcome == Pasteboard::Read::Outcome::data
                              ? FinderFileURL::fromText(QString::fromUtf8(data.bytes))
                              : std::nullopt;
        if (!file) {
            return std::nullopt;
        }
        files.append(*file);
    }
    // Another writer in the middle of the reads could have mixed two contents.
    if (pasteboard.changeCount() != count) {
        return std::nullopt;
    }
    return FinderClipboardSnapshot{count, files};
}

// Commands -----------------------------------------------------------------------------------

std::optional<FinderClipboardSnapshot>
FinderAXAdapter::copy(const FinderAXSnapshot& snapshot, const std::function<bool()>& isAllowed) {
    const auto fresh = inspect(snapshot.processID());
    if (!fresh || !sameContext(snapshot, *fresh, true) || fresh->files().isEmpty()) {
        return std::nullopt;
    }
    const qint64 before = pasteboard_->changeCount();
    if (!pressCommand(true, *fresh, fresh->files().size(), std::nullopt, isAllowed)) {
        return std::nullopt;
    }
    Clock& clock = *clock_;
    const double pressed = clock.uptime();
    while (pasteboard_->changeCount() == before) {
        clock.sleep(copyPoll);
        if (clock.uptime() - pressed >= copyWait) {
            break;
        }
    }
    const auto written = clipboard();
    if (!written ||
        !FinderClipboardProof::matches(fresh->files(), written->files, before, written->count)) {
        return std::nullopt;
    }
    const auto recheck = inspect(snapshot.processID());
    if (!recheck || !sameContext(*fresh, *recheck, true)) {
        return std::nullopt;
    }
    return written;
}

bool FinderAXAdapter::move(const FinderAXSnapshot& snapshot, const FinderClipboardSnapshot& copied,
                           const std::function<bool()>& isAllowed) {
    const auto fresh = inspect(snapshot.processID());
    if (!fresh || !sameContext(snapshot, *fresh, false)) {
        return false;
    }
    const auto held = clipboard();
    if (!held || held->count != copied.count) {
        return false;
    }
    QStringList heldFiles = absoluteStrings(held->files);
    QStringList copiedFiles = absoluteStrings(copied.files);
    std::stable_sort(heldFiles.begin(), heldFiles.end());
    std::stable_sort(copiedFiles.begin(), copiedFiles.end());
    if (heldFiles != copiedFiles) {
        return false;
    }
    return pressCommand(false, *fresh, copied.files.size(), copied, isAllowed);
}

QList<FinderAXAdapter::MenuMatch>
FinderAXAdapter::scanMenus(bool copy, const QList<AccessibilityElement>& menuBarItems,
                           const QList<int>& indexes, const QStringList& fileNames,
                           qsizetype count) {
    // Only items directly inside a top-level menu count: a submenu's item is never the command.
    QList<MenuMatch> matches;
    for (const int index : indexes) {
        const auto menus = elements(menuBarItems[index], QStringLiteral("AXChildren"));
        if (!menus) {
            continue;
        }
        for (const AccessibilityElement& menu : *menus) {
            const auto items = elements(menu, QStringLiteral("AXChildren"));
            if (!items || items->isEmpty()) {
                continue;
            }
            for (const AccessibilityElement& item : *items) {
                const auto identifier = string(item, QStringLiteral("AXIdentifier"));
                if (identifier != (copy ? copyIdentifier : moveIdentifier)) {
                    continue;
                }
                const auto title = string(item, QStringLiteral("AXTitle"));
                if (!title) {
                    continue;
                }
                const bool fits = copy ? names_.isCopy(*identifier, *title, fileNames)
                                       : names_.isMove(*identifier, *title, count);
                if (fits && boolean(item, QStringLiteral("AXEnabled")) == true) {
                    matches.append({index, item});
                }
            }
        }
    }
    return matches;
}

bool FinderAXAdapter::pressCommand(bool copy, const FinderAXSnapshot& snapshot, qsizetype count,
                                   const std::optional<FinderClipboardSnapshot>& expectedClipboard,
                                   const std::function<bool()>& isAllowed) {
    beginPhase(pressPhase);
    const qint32 processID = snapshot.processID();
    const AccessibilityElement application = accessibility_->application(processID);
    const auto menuBar = element(application, QStringLiteral("AXMenuBar"));
    const auto menuBarItems =
        menuBar ? elements(*menuBar, QStringLiteral("AXChildren")) : std::nullopt;
    if (!menuBarItems) {
        return false;
    }
    QStringList fileNames;
    for (const QUrl& file : snapshot.files()) {
        fileNames.append(FinderFileURL::lastPathComponent(file));
    }
    QList<MenuMatch> matches;
    if (commandMenu_ && commandMenu_->first == processID && commandMenu_->second >= 0 &&
        commandMenu_->second < menuBarItems->size()) {
        matches = scanMenus(copy, *menuBarItems, {commandMenu_->second}, fileNames, count);
    }
    if (matches.isEmpty()) {
        QList<int> all;
        for (int index = 0; index < menuBarItems->size(); ++index) {
            all.append(index);
        }
        matches = scanMenus(copy, *menuBarItems, all, fileNames, count);
    }
    commandMenu_ = matches.size() == 1
                       ? std::optional<std::pair<qint32, int>>({processID, matches.front().first})
                       : std::nullopt;
    // Two items that both fit leave no way to know which one is the command.
    if (!isAllowed() || matches.size() != 1) {
        return false;
    }
    if (!(clock_->uptime() < deadline_) || !isActiveFinder(processID) ||
        !stillFocused(application, snapshot.window(), snapshot.focus())) {
        return false;
    }
    // The menu item acts on whatever the file manager shows at the press, so what it shows is
    // proven once more right before.
    const auto recheck = inspect(processID);
    if (!recheck || !sameContext(snapshot, *recheck, copy) || !isAllowed()) {
        return false;
    }
    if (expectedClipboard) {
        const auto held = clipboard();
        if (!held || held->count != expectedClipboard->count ||
            held->files.size() != expectedClipboard->files.size()) {
            return false;
        }
        const QStringList heldFiles = absoluteStrings(held->files);
        const QStringList expectedFiles = absoluteStrings(expectedClipboard->files);
        if (QSet<QString>(heldFiles.begin(), heldFiles.end()) !=
            QSet<QString>(expectedFiles.begin(), expectedFiles.end())) {
            return false;
        }
    }
    if (!isAllowed()) {
        return false;
    }
    return !accessibility_->performAction(matches.front().second, QStringLiteral("AXPress"));
}

} // namespace vellomira
