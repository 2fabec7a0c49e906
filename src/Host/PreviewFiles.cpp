#include "Host/PreviewFiles.h"

#include <algorithm>
#include <cstring>

namespace vellomira {

PreviewFiles::PreviewFiles(const QList<QUrl>& files) {
    if (!files.isEmpty()) {
        runs_.push_back(Run{0, files, {}, nullptr, {}});
        size_ = files.size();
    }
}

void PreviewFiles::append(const QUrl& file) {
    if (runs_.empty() || runs_.back().starts || !runs_.back().title.isEmpty()) {
        runs_.push_back(Run{size_, {}, {}, nullptr, {}});
    }
    runs_.back().urls.append(file);
    ++size_;
}

void PreviewFiles::appendLines(const QByteArray& lines) {
    auto starts = std::make_shared<std::vector<qsizetype>>();
    const char* data = lines.constData();
    const qsizetype size = lines.size();
    for (qsizetype start = 0; start < size;) {
        const void* feed = std::memchr(data + start, '\n', size_t(size - start));
        const qsizetype end = feed == nullptr ? size : static_cast<const char*>(feed) - data;
        qsizetype at = start;
        while (at < end && (data[at] == ' ' || data[at] == '\t' || data[at] == '\r')) {
            ++at;
        }
        if (end - at >= 5 && qstrnicmp(data + at, "file:", 5) == 0) {
            starts->push_back(start);
        }
        start = end + 1;
    }
    if (starts->empty()) {
        return;
    }
    const qsizetype count = qsizetype(starts->size());
    runs_.push_back(Run{size_, {}, lines, std::move(starts), {}});
    size_ += count;
}

void PreviewFiles::append(const PreviewFiles& files) {
    for (Run run : files.runs_) {
        run.first += size_;
        runs_.push_back(std::move(run));
    }
    size_ += files.size_;
}

void PreviewFiles::setTitle(const QString& title) {
    for (Run& run : runs_) {
        run.title = title;
    }
}

const PreviewFiles::Run& PreviewFiles::runOf(qsizetype index) const {
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), index,
                                        [](qsizetype i, const Run& run) { return i < run.first; });
    return *(after - 1);
}

QUrl PreviewFiles::at(qsizetype index) const {
    if (index < 0 || index >= size_) {
        return {};
    }
    const Run& run = runOf(index);
    const qsizetype i = index - run.first;
    if (!run.starts) {
        return run.urls[i];
    }
    const qsizetype start = (*run.starts)[size_t(i)];
    qsizetype end = run.lines.indexOf('\n', start);
    if (end < 0) {
        end = run.lines.size();
    }
    return QUrl::fromEncoded(
        QByteArrayView(run.lines).sliced(start, end - start).trimmed().toByteArray(),
        QUrl::StrictMode);
}

QString PreviewFiles::title(qsizetype index) const {
    return index < 0 || index >= size_ ? QString() : runOf(index).title;
}

QList<QUrl> PreviewFiles::toList() const {
    QList<QUrl> all;
    all.reserve(size_);
    for (qsizetype i = 0; i < size_; ++i) {
        all.append(at(i));
    }
    return all;
}

} // namespace vellomira
