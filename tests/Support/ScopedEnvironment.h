#pragma once

#include <QByteArray>
#include <optional>
#include <utility>
#include <vector>

#include <QtGlobal>

namespace vellomira::test {

// Sets environment variables for the life of the object and restores the old values after,
// so a test can point XDG directories at a temporary home without leaking into others.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                qputenv(it->first.constData(), *it->second);
            } else {
                qunsetenv(it->first.constData());
            }
        }
    }

    void set(const QByteArray& name, const QByteArray& value) {
        remember(name);
        qputenv(name.constData(), value);
    }

    void unset(const QByteArray& name) {
        remember(name);
        qunsetenv(name.constData());
    }

private:
    void remember(const QByteArray& name) {
        std::optional<QByteArray> old;
        if (qEnvironmentVariableIsSet(name.constData())) {
            old = qgetenv(name.constData());
        }
        saved_.emplace_back(name, std::move(old));
    }

    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

} // namespace vellomira::test
