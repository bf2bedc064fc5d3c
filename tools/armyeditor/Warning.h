// The check every command that would drop the army on screen runs first
// (New, Load, closing the window).
//
// Kept apart from the dialog so that each path can be followed without a
// modal window: the caller supplies how to ask and how to save.
#pragma once

#include <functional>

namespace vxm::army {

enum class WarningAnswer { Save, Ok, Cancel };

// `save` returns false only when writing failed; a save whose file dialog
// was cancelled counts as done, and the command goes on. A failed write
// stops the command, so the army that could not be saved stays on screen.
// Returns whether the command goes on.
bool passWarning(bool modified, const std::function<WarningAnswer()>& ask, const std::function<bool()>& save);

} // namespace vxm::army
