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
// The programs' menu icons as <size>x<size>/apps/<name>.png below `themeDir`.
bool writeIcons(const std::filesystem::path& themeDir, std::string& error);
inline constexpr int iconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

} // namespace vxm::assets
