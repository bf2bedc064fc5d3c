#include "generator.h"

#include "battle/data/binaryIo.h"
#include "sampleData.h"

namespace fs = std::filesystem;

namespace vxm::assets {

bool writeSampleData(const fs::path& runDir, std::string& error)
{
    for (const SampleMap& m : sampleMaps())
        if (!writeMapFile((runDir / "basevxm" / "maps" / m.fileName).string(), m.map, error))
            return false;
    for (const SampleArmy& a : sampleArmies())
        if (!writeArmyFile((runDir / a.fileName).string(), a.army, error))
            return false;
    // The training battle's, kept in basevxm so that the battle finds them
    // wherever it is started, like its map.
    const TrainingData training = trainingData();
    if (!writeMapFile((runDir / "basevxm" / "maps" / training.map.fileName).string(), training.map.map, error))
        return false;
    for (const SampleArmy& a : training.armies)
        if (!writeArmyFile((runDir / "basevxm" / a.fileName).string(), a.army, error))
            return false;
    // The path overlay: a warm amber that stands out on grass, road and water.
    const std::string colour = "1.0\n0.75\n0.1\n";
    return writeFileAtomically((runDir / "basevxm" / "color.clr").string(), Bytes(colour.begin(), colour.end()), error);
}

bool generateAll(const fs::path& runDir, std::string& error)
{
    const fs::path base = runDir / "basevxm";
    std::error_code ec;
    for (const char* sub : {"bmp", "sounds", "models", "maps", "training"}) {
        fs::create_directories(base / sub, ec);
        if (ec) {
            error = "cannot create " + (base / sub).string() + ": " + ec.message();
            return false;
        }
    }
    return writeSampleData(runDir, error) && writeTextures(base / "bmp", error) && writeFont(base / "bmp", error) &&
           writeModels(base / "models", error) && writeSounds(base / "sounds", error) &&
           writeIcons(runDir / "icons" / "hicolor", error);
}

} // namespace vxm::assets
