#pragma once

#include "Host/PathWatcher.h"

#include <QStringList>
#include <map>
#include <memory>
#include <vector>

namespace vellomira {

// Watches that a test tells by hand, as the real watcher would after a change on disk: a removal
// of a folder is told to every path in it. The one told looks at the files for itself.
class MemoryPathWatcher final : public PathWatcher {
public:
    std::unique_ptr<Watch> watch(const QString& path, std::function<void()> changed) override {
        const quint64 id = watches_->next++;
        watches_->changed.emplace(id, Watched{path, std::move(changed)});
        return std::make_unique<Handle>(watches_, id);
    }

    // Tells the watches of `path`, of the paths beneath it and of those beside it in its folder.
    void changed(const QString& path) const {
        const QString folder = path.section(QLatin1Char('/'), 0, -2);
        std::vector<quint64> told;
        for (const auto& [id, watched] : watches_->changed) {
            if (watched.path == path || watched.path.startsWith(path + QLatin1Char('/')) ||
                watched.path.section(QLatin1Char('/'), 0, -2) == folder) {
                told.push_back(id);
            }
        }
        // A handler may end any watch, or make new ones.
        for (const quint64 id : told) {
            const auto found = watches_->changed.find(id);
            if (found != watches_->changed.end()) {
                const std::function<void()> handler = found->second.changed;
                handler();
            }
        }
    }

    QStringList watchedPaths() const {
        QStringList paths;
        for (const auto& [id, watched] : watches_->changed) {
            paths.append(watched.path);
        }
        return paths;
    }

private:
    struct Watched {
        QString path;
        std::function<void()> changed;
    };
    struct Watches {
        std::map<quint64, Watched> changed;
        quint64 next = 1;
    };
    class Handle final : public Watch {
    public:
        Handle(std::weak_ptr<Watches> watches, quint64 id)
            : watches_(std::move(watches)), id_(id) {}
        ~Handle() override {
            if (const std::shared_ptr<Watches> watches = watches_.lock()) {
                watches->changed.erase(id_);
            }
        }

    private:
        std::weak_ptr<Watches> watches_;
        quint64 id_;
    };

    std::shared_ptr<Watches> watches_ = std::make_shared<Watches>();
};

} // namespace vellomira
