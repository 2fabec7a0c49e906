#pragma once

#include "Host/Launcher.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vellomira {

// Records what the program opens and shows; the applications for each URL are set by the test.
class MemoryLauncher final : public Launcher {
public:
    bool open(const QUrl& url) override {
        opened_.append(url);
        return !refusing_;
    }
    bool open(const QList<QUrl>& urls, const QUrl& application) override {
        openedWith_.append({urls, application});
        return !refusing_;
    }
    // The first of the applications the test set for the URL.
    std::optional<QUrl> defaultApplication(const QUrl& url) override {
        const auto it = applications_.find(url);
        if (it == applications_.end() || it->second.isEmpty()) {
            return std::nullopt;
        }
        return it->second.first();
    }
    QList<QUrl> applicationsToOpen(const QUrl& url) override {
        asked_.append(url);
        const auto it = applications_.find(url);
        return it == applications_.end() ? QList<QUrl>() : it->second;
    }
    void reveal(const QList<QUrl>& files) override { revealed_.append(files); }
    std::optional<QByteArray> applicationIcon(const QString& identifier) override {
        ++iconLookups_;
        const auto it = icons_.find(identifier);
        if (it == icons_.end()) {
            return std::nullopt;
        }
        return it->second;
    }

    std::unique_ptr<Observation> observeApplications(std::function<void()> changed) override {
        auto observation = std::make_unique<Watch>(*this, std::move(changed));
        watches_.push_back(observation.get());
        return observation;
    }
    // What the installed applications answer changed: each observer is told.
    void applicationsChanged() {
        // An observer may stop another meanwhile.
        for (Watch* watch : std::vector<Watch*>(watches_)) {
            if (std::find(watches_.begin(), watches_.end(), watch) != watches_.end()) {
                watch->changed();
            }
        }
    }
    int applicationObserverCount() const { return int(watches_.size()); }

    std::optional<QString> applicationName(const QUrl& application) override {
        const auto it = names_.find(application);
        if (it == names_.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    std::optional<QByteArray> fileIcon(const QString& path) override {
        ++fileIconLookups_;
        const auto it = fileIcons_.find(path);
        if (it == fileIcons_.end()) {
            return std::nullopt;
        }
        return it->second;
    }

    void setApplicationName(const QUrl& application, const QString& name) {
        names_[application] = name;
    }
    void setFileIcon(const QString& path, const QByteArray& icon) { fileIcons_[path] = icon; }
    int fileIconLookupCount() const { return fileIconLookups_; }

    void setApplications(const QUrl& url, QList<QUrl> applications) {
        applications_[url] = std::move(applications);
    }
    void setRefusing(bool refusing) { refusing_ = refusing; }
    void setIcon(const QString& identifier, const QByteArray& icon) { icons_[identifier] = icon; }
    int iconLookupCount() const { return iconLookups_; }

    const QList<QUrl>& opened() const { return opened_; }
    const QList<std::pair<QList<QUrl>, QUrl>>& openedWith() const { return openedWith_; }
    const QList<QUrl>& askedForApplications() const { return asked_; }
    const QList<QList<QUrl>>& revealed() const { return revealed_; }

private:
    struct Watch final : Observation {
        Watch(MemoryLauncher& launcher, std::function<void()> onChange)
            : owner(launcher), changed(std::move(onChange)) {}
        ~Watch() override { std::erase(owner.watches_, this); }
        MemoryLauncher& owner;
        std::function<void()> changed;
    };

    std::vector<Watch*> watches_;
    std::map<QUrl, QList<QUrl>> applications_;
    std::map<QString, QByteArray> icons_;
    std::map<QUrl, QString> names_;
    std::map<QString, QByteArray> fileIcons_;
    int fileIconLookups_ = 0;
    int iconLookups_ = 0;
    bool refusing_ = false;
    QList<QUrl> opened_;
    QList<std::pair<QList<QUrl>, QUrl>> openedWith_;
    QList<QUrl> asked_;
    QList<QList<QUrl>> revealed_;
};

} // namespace vellomira
