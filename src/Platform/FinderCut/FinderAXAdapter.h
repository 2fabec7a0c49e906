#pragma once

#include "Features/FinderCut/FinderCommandNames.h"
#include "Host/AccessibilityElement.h"
#include "Host/AccessibilityValue.h"
#include "Platform/FinderCut/FinderAXSnapshot.h"
#include "Platform/FinderCut/FinderClipboardSnapshot.h"
#include "Platform/FinderCut/FinderFileView.h"
#include "Platform/FinderCut/FinderFocusedFileView.h"
#include "Platform/FinderCut/FinderHosts.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vellomira {

// The program's only reader of the file manager's accessibility tree and only presser of its
// menu items. It tells whether a text field is being edited, which file view of the focused
// window has the keyboard and what is selected in it, which files exactly are selected and
// which place the window shows, and what the pasteboard holds; it has the file manager copy
// and move by pressing its own Copy and Move items, but only after proving again, right
// before the press, that the file manager still shows the same window, view and place (and
// for Copy the same selection).
//
// Every read is bounded twice: by a deadline per operation on the uptime clock and by a
// 0.025 s messaging time-out per call, so nothing waits long, and any doubt (a time-out, an
// error, a value of the wrong type, too many elements, a change between reading and acting)
// ends the operation without a result and without pressing anything.
//
// Not thread-safe: a feature calls its adapter from its own serial queue only. The pasteboard
// is read from that queue too, as its reader: only the in-memory pasteboard serves this
// utility, since the file manager's tree it needs exists on no Linux desktop.
class FinderAXAdapter {
public:
    // Keeps of the hosts only what it reads, so that work queued with it holds nothing more.
    FinderAXAdapter(FinderCommandNames names, const FinderHosts& hosts);

    const FinderCommandNames& names() const { return names_; }

    // Whether the focused element of the process edits text (a name being renamed, the search
    // field); false also when that cannot be read.
    bool isEditingText(qint32 processID);

    // The file view that has the keyboard in the file manager's focused window, with its
    // selected elements.
    std::optional<FinderFocusedFileView> focusedFileView(qint32 processID);

    // A full, proven description of the selection: one file per selected element, the place
    // the window shows, and the window and view unchanged from the first read to the last.
    std::shared_ptr<const FinderAXSnapshot> inspect(qint32 processID);

    // The general pasteboard when it holds nothing but 1 to 256 file URLs, read while its
    // change count stood still.
    std::optional<FinderClipboardSnapshot> clipboard();

    // Presses the file manager's Copy for the selection the snapshot describes and returns the
    // pasteboard content that proves the copy: exactly those files, written exactly once.
    // `isAllowed` is asked before pressing (from this queue); false stops it.
    std::optional<FinderClipboardSnapshot> copy(const FinderAXSnapshot& snapshot,
                                                const std::function<bool()>& isAllowed);

    // Presses the file manager's Move into the window the snapshot describes, given the proven
    // copy; true when the press was delivered.
    bool move(const FinderAXSnapshot& snapshot, const FinderClipboardSnapshot& copied,
              const std::function<bool()>& isAllowed);

    // Same process, window, view and place; with `selection`, also the same files in the same
    // order.
    static bool sameContext(const FinderAXSnapshot& a, const FinderAXSnapshot& b, bool selection);

private:
    struct FocusedWindow {
        AccessibilityElement application;
        AccessibilityElement window;
        AccessibilityElement focus;
    };
    // A menu item that fits the command, with the index of its menu-bar item.
    using MenuMatch = std::pair<int, AccessibilityElement>;

    void beginPhase(double seconds);
    std::optional<AccessibilityValue> value(const AccessibilityElement& element,
                                            const QString& attribute);
    std::optional<AccessibilityElement> element(const AccessibilityElement& of,
                                                const QString& attribute);
    std::optional<QString> string(const AccessibilityElement& of, const QString& attribute);
    std::optional<bool> boolean(const AccessibilityElement& of, const QString& attribute);
    std::optional<QList<AccessibilityElement>> elements(const AccessibilityElement& of,
                                                        const QString& attribute);

    bool isActiveFinder(qint32 processID);
    std::optional<FocusedWindow> focusedFinderWindow(qint32 processID);
    bool stillFocused(const AccessibilityElement& application, const AccessibilityElement& window,
                      const AccessibilityElement& focus);
    std::optional<FinderFileView> fileView(const AccessibilityElement& focus);
    std::optional<QList<QUrl>> selectedURLs(const AccessibilityElement& element, int depth,
                                            int& remaining);
    std::optional<QList<QUrl>> pathIdentity(const AccessibilityElement& element, int depth);
    QList<MenuMatch> scanMenus(bool copy, const QList<AccessibilityElement>& menuBarItems,
                               const QList<int>& indexes, const QStringList& fileNames,
                               qsizetype count);
    bool pressCommand(bool copy, const FinderAXSnapshot& snapshot, qsizetype count,
                      const std::optional<FinderClipboardSnapshot>& expectedClipboard,
                      const std::function<bool()>& isAllowed);

    const FinderCommandNames names_;
    const std::shared_ptr<AccessibilityTree> accessibility_;
    const std::shared_ptr<Applications> applications_;
    const std::shared_ptr<Pasteboard> pasteboard_;
    const std::shared_ptr<SystemEnvironment> system_;
    const std::shared_ptr<Clock> clock_;
    // No request is sent at or after this uptime; each phase of an operation sets it.
    double deadline_ = 0.0;
    // Where the last command was found in the menu bar of that process, tried first next time.
    std::optional<std::pair<qint32, int>> commandMenu_;
};

} // namespace vellomira
