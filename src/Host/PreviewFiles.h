#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <vector>

namespace vellomira {

// The files a preview shows, each made a URL only when it is shown: a copied list of a million
// files stays the one block of lines it was kept as, with where each line starts, instead of a
// million URLs built, then freed, on the main thread. Cheap to copy.
class PreviewFiles {
public:
    PreviewFiles() = default;
    PreviewFiles(const QList<QUrl>& files);

    void append(const QUrl& file);
    // The lines of a list, a URL each with line feeds between them; only those of local files
    // ("file:") are kept.
    void appendLines(const QByteArray& lines);
    void append(const PreviewFiles& files);
    // Every file so far is called by `title` in the window (empty: by its file name).
    void setTitle(const QString& title);

    qsizetype size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    QUrl at(qsizetype index) const;
    QString title(qsizetype index) const;
    // Every file: for tests and short lists.
    QList<QUrl> toList() const;

private:
    struct Run {
        // Where the run starts among all files.
        qsizetype first = 0;
        QList<QUrl> urls;
        QByteArray lines;
        // Where each kept line starts in `lines`.
        std::shared_ptr<const std::vector<qsizetype>> starts;
        QString title;

        qsizetype size() const { return starts ? qsizetype(starts->size()) : urls.size(); }
    };
    const Run& runOf(qsizetype index) const;

    std::vector<Run> runs_;
    qsizetype size_ = 0;
};

} // namespace vellomira
