// Writes Allegro packed files (LZSS with the packfile signature), the
// container of the model files. The only place the generator uses Allegro.
#pragma once

#include <string>

#include "battle/data/binaryIo.h"

namespace vxm::assets {

// Packs `content` into `path` through a temporary file, so a failure never
// leaves a half-written model behind.
bool writePackedFile(const std::string& path, const Bytes& content, std::string& error);

} // namespace vxm::assets
