/*
 * Decodes arbitrary bytes as an army file; an accepted army is index-checked, counted and must
 * re-encode to an equal army.
 */
#include <cstdint>
#include <string>

#include "battle/data/armyFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vxm::Bytes bytes(data, data + size);
    vxm::ArmyFile army;
    std::string error;
    // The results of the two calls inside are dropped, so only a crash in them fails the run.
    if (vxm::decodeArmy(bytes, "fuzz.vxa", army, error)) {
        (void)vxm::checkArmyIndexes(army, "fuzz.vxa");
        (void)vxm::totalUnits(army);
        vxm::ArmyFile again;
        if (!vxm::decodeArmy(vxm::encodeArmy(army), "again.vxa", again, error) || !(again == army))
            __builtin_trap(); // what was read must write back the same
    }
    return 0;
}
