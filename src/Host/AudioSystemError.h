#pragma once

#include <stdexcept>
#include <string>

namespace vellomira {

// Why the audio system refused to make a tap.
class AudioSystemError : public std::runtime_error {
public:
    enum class Kind {
        // The system refused to let the program record other applications' audio.
        permissionDenied,
        // Anything else: no such process or device, the server went away, out of resources.
        failed,
    };

    AudioSystemError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}

    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

} // namespace vellomira
