// Small battles for the battle-core tests: maps drawn as rows of characters,
// units placed like army loading leaves them, a recorder on the sound door
// and a clean slate for every piece of program-wide state.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle/state/battleState.h"
#include "battle/core/logicTick.h"
#include "battle/core/turnFlow.h"
#include "battle/simulation/dice.h"
#include "battle/state/messageLine.h"
#include "battle/core/pathField.h"
#include "battle/state/soundDoor.h"
#include "battle/data/catalogue.h"
#include "battle/simulation/projectiles.h"

namespace vxm::coretest {


struct Sound {
    std::string sample;
    float x, height, y;
    int32_t tick;
};

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetRules();
        setMessageClock(0);
        battle().lastPlayer = 1;
        connectSoundDoor([this](const char* sample, float x, float height, float y) {
            sounds.push_back({sample, x, height, y, battle().logicTicks});
        });
        seedDice(1);
        drawMap({"................................"}, 32);
    }
    void TearDown() override
    {
        connectSoundDoor(nullptr);
        // Leave the program-wide state as a fresh process has it, for
        // whichever test runs next.
        resetRules();
    }

    // Row y of the picture is map row y: '.' grass, '=' road, '~' water,
    // 'b' bridge, '#' wall. With `height` above the rows given, the last row
    // is repeated to fill it.
    static void drawMap(std::initializer_list<const char*> rows, int height = 0)
    {
        std::vector<std::string> picture(rows.begin(), rows.end());
        while (static_cast<int>(picture.size()) < height)
            picture.push_back(picture.back());
        battle().mapWidth = static_cast<int32_t>(picture[0].size());
        battle().mapHeight = static_cast<int32_t>(picture.size());
        for (int y = 0; y < battle().mapHeight; ++y)
            for (int x = 0; x < battle().mapWidth; ++x)
                battle().grid[x][y].terrain = terrainOf(picture[y][x]);
    }

    static int32_t terrainOf(char c)
    {
        switch (c) {
        case '=': return 1;
        case '~': return 2;
        case 'b': return 3;
        case '#': return 4;
        default: return 0;
        }
    }

    // A unit as army loading leaves it; placed on (x, y) unless x is -1.
    static Unit& field(int player, int slot, int32_t hull, int32_t turret, int x = -1, int y = -1, int heading = 0)
    {
        Unit& u = unitAt(player, slot);
        u = Unit{};
        u.hullType = hull;
        u.turretType = turret;
        u.heading = heading;
        for (int f = 0; f < 6; ++f) {
            u.hullArmour[f] = {1.0f, hullTypes[hull].armour[f]};
            u.turretArmour[f] = {1.0f, turretTypes[turret].armour[f]};
        }
        u.hullSdc = 1.0f;
        u.turretSdc = 1.0f;
        u.present = true;
        u.fuel = hullTypes[hull].fuelCapacity;
        u.shellType[0] = u.shellType[1] = -1;
        if (x >= 0) {
            u.x = x;
            u.y = y;
            u.placed = true;
            battle().grid[x][y].unitSlot = slot;
            battle().grid[x][y].unitPlayer = player;
        }
        return u;
    }

    static void arm(Unit& u, int32_t shell0, int32_t rounds0, int32_t shell1 = -1, int32_t rounds1 = 0)
    {
        u.shellType[0] = shell0;
        u.shellType[1] = shell1;
        u.ammo[0] = u.ammoMax[0] = rounds0;
        u.ammo[1] = u.ammoMax[1] = rounds1;
    }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> all;
        for (const Message& m : messages())
            all.push_back(m.text);
        return all;
    }

    // One tick with nothing touched but what the caller sets.
    TickOutcome tick(const InputSnapshot& in = {}) { return runLogicTick(in); }

    // A left click (press, then release) at cell (x, y) with the modifiers.
    void click(int x, int y, bool ctrl = false, bool alt = false, bool shift = false)
    {
        for (const InputSnapshot& in : clickInputs(x, y, ctrl, alt, shift))
            runLogicTick(in);
    }

    // Alt pressed and released over cell (x, y): the path field towards it.
    void preview(int x, int y)
    {
        InputSnapshot alt;
        alt.cursorX = x;
        alt.cursorY = y;
        alt.alt = true;
        runLogicTick(alt);
        runLogicTick({});
    }

    // Ticks until the selected unit stops (or the limit); returns them.
    int driveUntilStopped(int limit = 1000)
    {
        int n = 0;
        while (n < limit && battle().selectedUnit >= 0 && unitAt(battle().currentPlayer, battle().selectedUnit).moving) {
            runLogicTick({});
            ++n;
        }
        return n;
    }

    std::vector<Sound> sounds;
};

} // namespace vxm::coretest
