// What the two back ends share: how a store is opened, the layout version,
// and how passwords are kept out of the sentences a store throws.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/store/gameStore.h"

namespace vxm::net::detail {

// The layout of the tables a store writes; a database holding a larger
// number was written by a newer server and is refused rather than damaged.
constexpr int schemaVersion = 1;

std::unique_ptr<GameStore> openSqliteStore(const std::string& path);
std::unique_ptr<GameStore> openPostgresStore(const std::string& address);

// Every form in which a password may appear in a PostgreSQL address (as
// written and percent-decoded, in the user part and as a password=
// parameter), so that it can be struck out of any message.
std::vector<std::string> secretsInAddress(const std::string& address);
std::string withoutSecrets(std::string text, const std::vector<std::string>& secrets);

// A short printable form of an id that did not pass validGameId, for
// messages: odd bytes are shown as \xNN and long ones are cut.
std::string printable(const std::string& text);

} // namespace vxm::net::detail
