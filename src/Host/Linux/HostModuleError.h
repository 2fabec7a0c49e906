#pragma once

#include <stdexcept>
#include <string>

namespace vellomira {

// A module of the program could not be loaded, or lacks the function asked of it; the message
// names the module, the paths tried and what the loader said of each.
class HostModuleError : public std::runtime_error {
public:
    explicit HostModuleError(const std::string& what) : std::runtime_error(what) {}
};

} // namespace vellomira
