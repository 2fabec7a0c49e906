#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace vellomira {

// The system's general clipboard as the design sees it: each copy is a list of items, each
// item offers its data under one or more type identifiers, in the macOS form the history
// stores ("public.utf8-plain-text", "public.file-url", "org.nspasteboard.ConcealedType"). The
// change count moves whenever the contents change, also by this program's own writes.
// A representation written as "app.vellomira.file-url-list" stands for one item per line of
// its bytes, each holding that line as "public.file-url": a long run of copied files is written
// back in one piece instead of as an item per file.
//
// Reading a copy costs what the program that owns it takes to produce and send it, so it is
// read in steps, each no dearer than it must be: the types alone, then the layout of the items,
// then the data of one type at a time, each read bounded by a byte limit. And it is read away
// from the main thread, which an owner that answers slowly or never must not hold up: reads are
// made in tasks given to read(), on the pasteboard's own reader. Each read is for the copy of
// one change count and finds nothing once another copy has replaced it, also in the middle of
// the read. Everything else but the change count and prepare() is for the main thread.
class Pasteboard {
public:
    struct Representation {
        QString type;
        QByteArray data;

        friend bool operator==(const Representation&, const Representation&) = default;
    };
    using Item = std::vector<Representation>;

    // What one read of one type gave.
    struct Read {
        enum class Outcome {
            // `bytes` holds the data.
            data,
            // The item gives no data for the type, or the contents changed since the change
            // count the read was made for.
            none,
            // The data is longer than the read's limit: none of it is kept. It cost nothing where
            // the size was told before the transfer, else at most the limit.
            tooLarge,
            // The program that owns the copy did not answer in time; nothing more of this copy
            // can be had.
            failed,
        };
        Outcome outcome = Outcome::none;
        QByteArray bytes;

        static Read of(QByteArray bytes) { return {Outcome::data, std::move(bytes)}; }
        static Read none() { return {Outcome::none, {}}; }
        static Read tooLarge() { return {Outcome::tooLarge, {}}; }
        static Read failed() { return {Outcome::failed, {}}; }
        // Data already at hand, read within `limit`.
        static Read within(QByteArray bytes, qint64 limit) {
            return bytes.size() > limit ? tooLarge() : of(std::move(bytes));
        }
    };

    virtual ~Pasteboard() = default;

    // Any thread: a watch reads it away from the main thread.
    virtual qint64 changeCount() const = 0;

    // Calls `told` on the main thread whenever the system tells at once that another program
    // changed the contents, the change count having moved by then; an empty function stops it.
    // Only where the system tells so: a pasteboard that is only polled tells nothing.
    virtual void tellChanges(std::function<void()> /*told*/) {}

    // Runs `task` on the reader, after the tasks given before it, then `done` on the main
    // thread. `task` makes the reads below; what it finds goes to `done` through what both
    // share. A task runs only while the pasteboard lives: its end waits for the task under way
    // and drops those not begun. So a task needs no hold on the pasteboard, and must take none:
    // a task is let go on the reader, and a pasteboard it held last would end there, on the
    // thread it has to wait for. `done` is let go on the main thread.
    virtual void read(std::function<void()> task, std::function<void()> done) = 0;

    // The reads, made by a task on the reader.
    //
    // Every type the copy offers, over all items, each once, in order of first appearance;
    // empty when there are none. Told without reading any data but the markers' (the concealed
    // marker may stand for a hint that must be read). A type that can be told only from the data
    // is given by the broader type it belongs to: "public.url" for URLs that may turn out to be
    // file URLs.
    virtual QStringList types(qint64 changeCount) const = 0;

    // The types of every item of the copy, in order; empty when there are none. Where the items
    // can be told apart only from data (the desktop's list of URLs, one item per URL), that data
    // is read here, at most `limit` bytes of it.
    virtual std::vector<QStringList> itemTypes(qint64 changeCount, qint64 limit) const = 0;

    // The data of one type of one item of the copy, never more than `limit` bytes of it.
    virtual Read data(qint64 changeCount, int item, const QString& type, qint64 limit) const = 0;

    // Empties the pasteboard and takes ownership of it.
    virtual void clearContents() = 0;

    // A write in the form the system's clipboard is given, made by prepare().
    class Prepared {
    public:
        virtual ~Prepared() = default;
    };

    // Any thread: `items` turned into what the system's clipboard is given. That costs in
    // proportion to the bytes (a list of a million files is 50 MB), so a large write is
    // prepared away from the main thread, which then only hands it over.
    virtual std::shared_ptr<const Prepared> prepare(std::vector<Item> items) const = 0;

    // Puts what this pasteboard's prepare() made on the pasteboard, which clearContents()
    // emptied; false when it refused.
    virtual bool writePrepared(const std::shared_ptr<const Prepared>& prepared) = 0;

    // Both of the above at once, for writes small enough to prepare on the main thread.
    bool writeItems(std::vector<Item> items) { return writePrepared(prepare(std::move(items))); }
};

} // namespace vellomira
