#pragma once

#include "Host/Pasteboard.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vellomira {

// One copy on the desktop clipboard as the program reads it, from when it is seen until another
// replaces it. The desktop offers a copy as one set of MIME formats: it reads as one item, and
// each further URL of its "text/uri-list" (or, where it offers none, of the file managers' list
// of copied files) as an item of its own (as Finder offers one item per file). Its types are
// told from the format names and the password-manager hint alone; the list of URLs is read
// once, when the items are laid out; any other format when its data is asked for. Once the
// owner fails to answer, nothing more of the copy is asked of it.
//
// Reading a copy must never change what pasting it does. PCManFM takes the first read of its
// list of copied files during a cut for the paste, and gives the clipboard up: the paste then
// moves nothing. So while the owner marks its copy as a cut, that list is never asked for: the
// files come from the URI list, and are kept as a copy of them is (a cut offered without a URI
// list keeps no files).
class DesktopCopy {
public:
    // Transfers one format from the program that owns the copy, at most `limit` bytes of it.
    using Reader = std::function<Pasteboard::Read(const QString& format, qint64 limit)>;

    // Once `abandoned` is true (asked every few thousand files), the files of a list are told
    // apart no further: a program that ends does not wait for a million of them.
    DesktopCopy(QStringList formats, Reader reader, std::function<bool()> abandoned = {});

    QStringList types();
    // Laid out once, with the first limit asked.
    std::vector<QStringList> itemTypes(qint64 limit);
    Pasteboard::Read data(int item, const QString& type, qint64 limit);

private:
    struct Entry {
        QString type;
        QString format;
        // The line of the URI list for a URL, -1 for the whole format.
        int uriIndex = -1;
    };
    // What an earlier read of a format found, where that holds for a later read too.
    struct Known {
        Pasteboard::Read::Outcome outcome;
        qint64 limit;
    };

    QStringList contentFormats() const;
    bool isConcealed();
    bool isCut(const QStringList& formats);
    void layOut(qint64 limit);
    Pasteboard::Read read(const QString& format, qint64 limit);
    Pasteboard::Read copiedFiles(const QString& format, qint64 limit);

    QStringList formats_;
    Reader reader_;
    std::function<bool()> abandoned_;
    std::map<QString, Known> known_;
    std::optional<bool> concealed_;
    std::optional<std::vector<std::vector<Entry>>> layout_;
    std::vector<QByteArray> uris_;
    // The file managers' lists of copied files, once one is read, as they are kept.
    std::optional<QByteArray> copiedFiles_;
    bool failed_ = false;
};

} // namespace vellomira
