#pragma once

namespace vellomira {

// Why a tap could not be made.
enum class AppTapError {
    // The system refused to let the program record other applications' audio.
    permissionDenied,
    // Anything else.
    failed,
};

} // namespace vellomira
