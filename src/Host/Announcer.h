#pragma once

#include <QString>

namespace vellomira {

// Spoken announcements for assistive technologies: a short text read out without moving the
// keyboard focus. Main thread only; an announcement nobody can hear is simply dropped.
class Announcer {
public:
    virtual ~Announcer() = default;

    virtual void announce(const QString& text) = 0;
};

} // namespace vellomira
