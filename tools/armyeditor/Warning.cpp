/*
 * Decides whether a command that drops the army goes on: unmodified passes, otherwise the answer
 * chooses save, proceed or stop.
 */
#include "tools/armyeditor/Warning.h"

namespace vxm::army {

bool passWarning(bool modified, const std::function<WarningAnswer()>& ask, const std::function<bool()>& save)
{
    if (!modified)
        return true;
    switch (ask()) {
    case WarningAnswer::Save:
        return save();
    case WarningAnswer::Ok:
        return true;
    case WarningAnswer::Cancel:
        break;
    }
    return false;
}

} // namespace vxm::army
