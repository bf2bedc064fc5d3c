#include "emailGame.h"

namespace vxm {

// Placeholder until the e-mail file lands.
bool saveEmailGame(const std::string& path, std::string& error)
{
    error = path + ": e-mail games cannot be saved yet";
    return false;
}

EmailLoad loadEmailGame(const std::string&, std::string&) { return EmailLoad::NoFile; }

} // namespace vxm
