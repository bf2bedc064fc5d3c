// Small battles built in code for the simulation tests: an open grass map,
// units placed like army loading would, and a recorder on the sound door.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle/simulation/dice.h"
#include "battle/state/battleState.h"
#include "battle/state/messageLine.h"
#include "battle/state/soundDoor.h"
#include "battle/data/catalogue.h"
#include "battle/simulation/projectiles.h"

namespace vxm::testing {

enum Terrain : int32_t { Grass = 0, Road = 1, Water = 2, Bridge = 3, Wall = 4 };

struct SoundCall {
    std::string sample;
    float x, height, y;
    int tick;
};

class SimulationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetBattleState();
        clearProjectiles();
        clearMessages();
        battle().mapWidth = 48;
        battle().mapHeight = 48;
        battle().lastPlayer = 1;
        battle().currentPlayer = 0;
        battle().phase = AttackPhase;
        connectSoundDoor([this](const char* sample, float x, float height, float y) {
            sounds.push_back({sample, x, height, y, tick});
        });
        seedDice(1);
        sounds.clear();
        tick = 0;
    }
    void TearDown() override
    {
        connectSoundDoor(nullptr);
        clearProjectiles();
        clearMessages();
    }

    // A unit standing on (x, y), armour and stores as army loading leaves them.
    static Unit& place(int player, int slot, int32_t hull, int32_t turret, int x, int y, int heading = 0)
    {
        Unit& u = unitAt(player, slot);
        u = Unit{};
        u.hullType = hull;
        u.turretType = turret;
        u.x = x;
        u.y = y;
        u.heading = heading;
        u.turretAngle = static_cast<float>(heading * 90);
        for (int f = 0; f < 6; ++f) {
            u.hullArmour[f] = {1.0f, hullTypes[hull].armour[f]};
            u.turretArmour[f] = {1.0f, turretTypes[turret].armour[f]};
        }
        u.hullSdc = 1.0f;
        u.turretSdc = 1.0f;
        u.present = true;
        u.placed = true;
        u.fuel = hullTypes[hull].fuelCapacity;
        u.shellType[0] = u.shellType[1] = -1;
        battle().grid[x][y].unitSlot = slot;
        battle().grid[x][y].unitPlayer = player;
        return u;
    }

    static void setTerrain(int x, int y, int32_t terrain) { battle().grid[x][y].terrain = terrain; }

    std::vector<std::string> messageTexts() const
    {
        std::vector<std::string> texts;
        for (const Message& m : messages())
            texts.push_back(m.text);
        return texts;
    }

    // Runs projectile passes until nothing flies (or the limit), counting ticks.
    int runProjectiles(int limit = 2000)
    {
        int n = 0;
        while (projectilesInFlight() && n < limit) {
            ++tick;
            updateProjectiles();
            ++n;
        }
        return n;
    }

    std::vector<SoundCall> sounds;
    int tick = 0;
};

} // namespace vxm::testing
