// The states this player's program has handed on, kept as SHA-256 digests in
// the user's data folder ($XDG_DATA_HOME/vexmoor, by default
// ~/.local/share/vexmoor), one hex digest a line in "turns.sha256".
//
// A received chain of turns must start from a battle this program wrote;
// otherwise whoever sent it could have changed the start and recorded the
// turn again from there. The file only ever grows by whole lines; a damaged
// line is simply no digest.
#pragma once

#include <string>

#include "battle/data/binaryIo.h"

namespace vxm {

// Lower-case hex SHA-256 of the bytes.
std::string sha256Hex(const Bytes& bytes);

// The folder of the user's game data; empty when neither XDG_DATA_HOME nor
// HOME is set.
std::string userDataFolder();
std::string digestStorePath();

// Adds the digest of a battle stream this program wrote; false with a
// sentence when the store could not be written.
bool rememberWrittenState(const Bytes& battleStream, std::string& error);

// True when the stream's digest is in the store.
bool wroteState(const Bytes& battleStream);

} // namespace vxm
