#pragma once

#include <exception>

namespace vellomira {

// Why the keys utility can not run.
class FinderKeysError : public std::exception {
public:
    enum class Kind {
        // The accessibility permission is missing.
        permission,
        // The event tap can not be created.
        eventTap,
        // This system has no file manager whose keys it could take over.
        unavailable,
    };

    static FinderKeysError permission() { return FinderKeysError(Kind::permission); }
    static FinderKeysError eventTap() { return FinderKeysError(Kind::eventTap); }
    static FinderKeysError unavailable() { return FinderKeysError(Kind::unavailable); }

    Kind kind() const { return kind_; }
    const char* what() const noexcept override;

    friend bool operator==(const FinderKeysError& a, const FinderKeysError& b) {
        return a.kind_ == b.kind_;
    }

private:
    explicit FinderKeysError(Kind kind) : kind_(kind) {}

    Kind kind_;
};

} // namespace vellomira
