#pragma once

#include <exception>

namespace vellomira {

// Why the cut utility can not run.
class FinderCutError : public std::exception {
public:
    enum class Kind {
        // The file manager's menu titles can not be read, so no menu item can be recognised.
        unavailable,
        // The accessibility permission is missing.
        permission,
        // The keyboard event tap can not be created.
        eventTap,
    };

    static FinderCutError unavailable() { return FinderCutError(Kind::unavailable); }
    static FinderCutError permission() { return FinderCutError(Kind::permission); }
    static FinderCutError eventTap() { return FinderCutError(Kind::eventTap); }

    Kind kind() const { return kind_; }
    const char* what() const noexcept override;

    friend bool operator==(const FinderCutError& a, const FinderCutError& b) {
        return a.kind_ == b.kind_;
    }

private:
    explicit FinderCutError(Kind kind) : kind_(kind) {}

    Kind kind_;
};

} // namespace vellomira
