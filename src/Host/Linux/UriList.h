#pragma once

#include <QByteArray>
#include <functional>
#include <optional>
#include <vector>

namespace vellomira {

// The lists in which the desktop's clipboard carries copied files: "text/uri-list" (RFC 2483),
// and "x-special/gnome-copied-files", GNOME's, which most file managers offer as well: "copy" or
// "cut" on its first line, then the same list. Both are read as their writers write them: lines
// end in CRLF or LF, a line that starts with "#" is a comment, and the data ends at a NUL
// (PCManFM ends both lists with one, as C strings are read).
struct UriList {
    struct CopiedFiles {
        // "copy" or "cut".
        QByteArray operation;
        std::vector<QByteArray> uris;

        friend bool operator==(const CopiedFiles&, const CopiedFiles&) = default;
    };

    // The URIs of a list, in order, each as written. A line that is not a URI is left out on
    // its own: it never joins the line after it. Once `abandoned` is true (asked every few
    // thousand lines) no more are read: what it gives then is unfinished.
    static std::vector<QByteArray> uris(const QByteArray& list,
                                        const std::function<bool()>& abandoned = {});

    // Whether a URI of a list names a local file (its scheme is "file"), as QUrl would tell.
    static bool isFileUri(const QByteArray& uri);

    // Nothing when the first line names no operation or no URI follows.
    static std::optional<CopiedFiles> copiedFiles(const QByteArray& data);
    // As GNOME's file manager writes them: lines separated by LF, with nothing after the last.
    static QByteArray copiedFilesData(const CopiedFiles& files);
};

} // namespace vellomira
