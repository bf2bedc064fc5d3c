// The asset generator's entry: each part writes its files below the run
// directory and reports the first failure as one sentence.
#pragma once

#include <filesystem>
#include <string>

namespace vxm::assets {

bool generateAll(const std::filesystem::path& runDir, std::string& error);

bool writeSampleData(const std::filesystem::path& runDir, std::string& error);
bool writeTextures(const std::filesystem::path& bmpDir, std::string& error);
bool writeFont(const std::filesystem::path& bmpDir, std::string& error);
bool writeSounds(const std::filesystem::path& soundDir, std::string& error);
bool writeModels(const std::filesystem::path& modelDir, std::string& error);

} // namespace vxm::assets
