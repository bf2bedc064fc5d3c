// The unit, shell and marker models, built from primitives in code.
//
// Sizes are in map cells. Hulls stand on the ground (y = 0) with their deck at
// the height of the catalogue's turret mount, so the turret drawn there sits
// on it; turrets have their pivot at the origin and face +z.
#include <cmath>
#include <functional>

#include "generator.h"
#include "mesh.h"
#include "packfile.h"

namespace fs = std::filesystem;

namespace vxm::assets {

namespace {

const Material camo{"camo.bmp", 2.5f, 110, 120, 90};
const Material metal{"Metal.bmp", 6.0f, 80, 84, 82};
const Material blackened{"Rubber.bmp", 8.0f, 40, 40, 42}; // bores, ports and axles: dark and matte
const Material tracks{"Tracks.bmp", 3.0f, 70, 66, 60};
const Material rubber{"Rubber.bmp", 6.0f, 40, 40, 42};
const Material wheelFace{"Wheel.bmp", 1.0f, 60, 64, 58};
const Material glass{"Glass.bmp", 8.0f, 40, 60, 80};
const Material sandbag{"Sandbag.bmp", 3.0f, 170, 150, 110};
const Material concrete{"Concrete.bmp", 2.0f, 170, 168, 158};
const Material windows{"Window.bmp", 2.0f, 150, 150, 140};
const Material hazard{"Hazard.bmp", 4.0f, 220, 180, 30};
const Material glow{"ShellGlow.bmp", 1.0f, 255, 200, 80};

constexpr float pi = 3.14159265f;

// A road wheel or truck wheel on an axle along x.
void wheel(Mesh& m, float x, float y, float z, float radius, float width, bool outwardOnRight)
{
    float x0 = outwardOnRight ? x : x - width, x1 = outwardOnRight ? x + width : x;
    // Sixteen sides put a vertex straight down, so the wheel touches the ground.
    m.cylinder({x0, y, z}, {x1, y, z}, radius, radius, 16, rubber, wheelFace);
}

// A track run along z on one side, ramped at both ends, with road wheels on
// its outer face and a drive sprocket at the rear.
void trackUnit(Mesh& m, float xInner, float xOuter, float length, float height, float side)
{
    float zb = length / 2 - 0.05f, zt = length / 2;
    float x0 = side > 0 ? xInner : -xOuter, x1 = side > 0 ? xOuter : -xInner;
    const V3 b[4] = {{x0, 0.0f, -zb}, {x1, 0.0f, -zb}, {x1, 0.0f, zb}, {x0, 0.0f, zb}};
    const V3 t[4] = {{x0, height, -zt}, {x1, height, -zt}, {x1, height, zt}, {x0, height, zt}};
    m.prism(b, t, tracks);
    float xFace = side > 0 ? xOuter : -xOuter;
    int wheels = int(std::round(length / 0.11f));
    for (int i = 0; i < wheels; ++i) {
        float z = -length / 2 + 0.06f + (length - 0.12f) * i / float(wheels - 1);
        wheel(m, xFace, 0.05f, z, 0.042f, 0.012f, side > 0);
    }
    wheel(m, xFace, height * 0.62f, -zt + 0.03f, 0.035f, 0.014f, side > 0); // sprocket
}

// A sloped hull body: bottom and top footprints centred on x = 0.
void hullBody(Mesh& m, float y0, float y1, float bw, float bz0, float bz1, float tw, float tz0, float tz1,
              const Material& mat)
{
    const V3 b[4] = {{-bw, y0, bz0}, {bw, y0, bz0}, {bw, y0, bz1}, {-bw, y0, bz1}};
    const V3 t[4] = {{-tw, y1, tz0}, {tw, y1, tz0}, {tw, y1, tz1}, {-tw, y1, tz1}};
    m.prism(b, t, mat);
}

Mesh trackedHull() // ntb.3dm: medium, light and heavy tanks; deck at 0.175
{
    Mesh m;
    for (float side : {1.0f, -1.0f})
        trackUnit(m, 0.17f, 0.245f, 0.62f, 0.11f, side);
    m.box({-0.17f, 0.03f, -0.29f}, {0.17f, 0.11f, 0.29f}, metal); // belly between the tracks
    hullBody(m, 0.11f, 0.175f, 0.255f, -0.33f, 0.36f, 0.22f, -0.3f, 0.2f, camo); // glacis to the front
    m.box({-0.2f, 0.15f, -0.34f}, {0.2f, 0.17f, -0.3f}, metal); // exhaust deck at the rear
    for (float x : {-0.17f, 0.17f})
        m.box({x - 0.025f, 0.135f, 0.3f}, {x + 0.025f, 0.155f, 0.33f}, glass); // headlights
    m.box({-0.06f, 0.112f, 0.355f}, {0.06f, 0.128f, 0.375f}, metal); // tow bar
    return m;
}

Mesh hoverHull() // htb.3dm: deck at 0.175
{
    Mesh m;
    hullBody(m, 0.0f, 0.06f, 0.22f, -0.29f, 0.31f, 0.265f, -0.34f, 0.36f, rubber); // flared skirt
    hullBody(m, 0.06f, 0.175f, 0.255f, -0.12f, 0.35f, 0.19f, -0.1f, 0.18f, camo);    // wedge body
    hullBody(m, 0.06f, 0.14f, 0.255f, -0.33f, -0.05f, 0.23f, -0.31f, -0.05f, camo);   // fan deck behind it
    for (float x : {-0.1f, 0.1f}) // lift fans, which tell a hover tank from above
        m.cylinder({x, 0.125f, -0.21f}, {x, 0.155f, -0.21f}, 0.075f, 0.07f, 16, metal, wheelFace);
    for (float x : {-0.2f, 0.2f}) // side intakes
        m.box({x - 0.035f, 0.08f, -0.2f}, {x + 0.035f, 0.13f, -0.06f}, metal);
    m.cylinder({-0.1f, 0.1f, -0.32f}, {-0.1f, 0.1f, -0.37f}, 0.035f, 0.04f, 12, metal, blackened); // thrusters
    m.cylinder({0.1f, 0.1f, -0.32f}, {0.1f, 0.1f, -0.37f}, 0.035f, 0.04f, 12, metal, blackened);
    m.box({-0.09f, 0.13f, 0.22f}, {0.09f, 0.15f, 0.27f}, glass); // driver's vision block
    return m;
}

// A wheeled chassis: frame, axles of wheel pairs and a cab at the front.
void truckChassis(Mesh& m, float cabTop, std::initializer_list<float> axles)
{
    m.box({-0.13f, 0.05f, -0.37f}, {0.13f, 0.1f, 0.34f}, metal);
    for (float z : axles) {
        wheel(m, 0.16f, 0.065f, z, 0.065f, 0.055f, true);
        wheel(m, -0.16f, 0.065f, z, 0.065f, 0.055f, false);
        m.box({-0.16f, 0.055f, z - 0.012f}, {0.16f, 0.075f, z + 0.012f}, blackened); // axle
    }
    hullBody(m, 0.1f, cabTop, 0.2f, 0.14f, 0.35f, 0.18f, 0.15f, 0.3f, camo); // cab
    m.box({-0.16f, cabTop - 0.065f, 0.3f}, {0.16f, cabTop - 0.02f, 0.315f}, glass); // windscreen
    for (float x : {-0.2f, 0.2f}) // mudguards over the front wheels
        m.box({x - 0.035f, 0.12f, 0.17f}, {x + 0.035f, 0.135f, 0.32f}, camo);
    m.box({-0.18f, 0.08f, 0.34f}, {0.18f, 0.11f, 0.37f}, metal); // bumper
}

Mesh artilleryTruck() // atb.3dm: bed at 0.175, gun over the rear axles
{
    Mesh m;
    truckChassis(m, 0.175f, {0.24f, -0.12f, -0.27f});
    m.box({-0.2f, 0.1f, -0.36f}, {0.2f, 0.175f, 0.12f}, camo); // gun platform
    for (float x : {-0.19f, 0.19f}) // stabiliser jacks
        m.box({x - 0.02f, 0.0f, -0.36f}, {x + 0.02f, 0.1f, -0.32f}, metal);
    return m;
}

Mesh refuelTruck() // rfb.3dm: bed at 0.29, tank mount at the rear
{
    Mesh m;
    truckChassis(m, 0.25f, {0.24f, -0.1f, -0.25f});
    m.box({-0.19f, 0.1f, -0.36f}, {0.19f, 0.29f, 0.11f}, camo); // pump housing and bed
    m.box({-0.191f, 0.11f, -0.3f}, {-0.17f, 0.2f, -0.12f}, metal); // pump panel
    m.box({-0.2f, 0.06f, -0.385f}, {0.2f, 0.1f, -0.36f}, hazard); // rear bumper
    return m;
}

Mesh ifvHull() // ifv.3dm: eight wheels, deck at 0.26 with the turret ring forward
{
    Mesh m;
    for (float z : {-0.25f, -0.1f, 0.05f, 0.2f}) {
        wheel(m, 0.2f, 0.06f, z, 0.06f, 0.045f, true);
        wheel(m, -0.2f, 0.06f, z, 0.06f, 0.045f, false);
    }
    hullBody(m, 0.05f, 0.12f, 0.2f, -0.32f, 0.38f, 0.215f, -0.34f, 0.32f, camo);
    hullBody(m, 0.12f, 0.26f, 0.215f, -0.34f, 0.32f, 0.17f, -0.31f, 0.17f, camo);
    m.box({-0.08f, 0.1f, -0.355f}, {0.08f, 0.22f, -0.33f}, metal); // rear door
    for (float x : {-0.15f, 0.15f})
        m.box({x - 0.03f, 0.2f, 0.2f}, {x + 0.03f, 0.22f, 0.24f}, glass); // vision blocks
    for (float z : {-0.2f, -0.05f}) // firing ports
        for (float x : {-0.2f, 0.2f})
            m.box({x - 0.01f, 0.17f, z - 0.015f}, {x + 0.01f, 0.19f, z + 0.015f}, blackened);
    return m;
}

Mesh emplacement() // hap.3dm: a sandbagged gun pit; the gun stands on a pad at 0.1
{
    Mesh m;
    m.box({-0.17f, 0.0f, -0.17f}, {0.17f, 0.1f, 0.17f}, camo); // painted gun pad
    // Eight sandbag walls in a ring, open at the back for the crew.
    for (int i = 0; i < 8; ++i) {
        if (i == 4)
            continue;
        float a = 2 * pi * i / 8; // 0 = forward
        float r = 0.34f, half = 0.13f, depth = 0.05f;
        V3 c{r * std::sin(a), 0, r * std::cos(a)}, out{std::sin(a), 0, std::cos(a)}, along{std::cos(a), 0, -std::sin(a)};
        auto at = [&](float s, float d, float y) { return c + along * s + out * d + V3{0, y, 0}; };
        float h = i == 0 ? 0.13f : 0.16f; // lower in front so the gun clears it
        const V3 b[4] = {at(-half, -depth, 0), at(half, -depth, 0), at(half, depth, 0), at(-half, depth, 0)};
        const V3 t[4] = {at(-half * 0.9f, -depth * 0.6f, h), at(half * 0.9f, -depth * 0.6f, h),
                         at(half * 0.9f, depth * 0.6f, h), at(-half * 0.9f, depth * 0.6f, h)};
        // (along, up, out) is turned like (x, y, z), so the corners keep the
        // prism's order.
        m.prism(b, t, sandbag);
    }
    m.box({0.2f, 0.0f, -0.42f}, {0.3f, 0.06f, -0.34f}, metal); // ammunition boxes
    m.box({0.18f, 0.06f, -0.41f}, {0.27f, 0.1f, -0.35f}, metal);
    return m;
}

Mesh headQuarters() // hq.3dm: a two-storey command post, roof at 0.44, with a mast
{
    Mesh m;
    m.box({-0.4f, 0.0f, -0.4f}, {0.4f, 0.29f, 0.4f}, windows);
    m.box({-0.42f, 0.29f, -0.42f}, {0.42f, 0.31f, 0.42f}, camo); // painted cornice
    m.box({-0.26f, 0.31f, -0.26f}, {0.26f, 0.44f, 0.26f}, concrete);
    m.box({-0.27f, 0.425f, -0.27f}, {0.27f, 0.44f, 0.27f}, camo); // roof edge in the owner's colours
    m.box({-0.07f, 0.0f, 0.4f}, {0.07f, 0.16f, 0.415f}, metal); // door
    m.box({-0.1f, 0.16f, 0.4f}, {0.1f, 0.18f, 0.45f}, concrete); // porch roof
    for (float x : {-0.42f, 0.42f}) // sandbags by the entrance
        m.box({x - 0.04f, 0.0f, 0.42f}, {x + 0.04f, 0.07f, 0.48f}, sandbag);
    // Radio mast on the lower roof with a crossbar and a whip.
    m.cylinder({0.34f, 0.31f, -0.34f}, {0.34f, 0.95f, -0.34f}, 0.012f, 0.006f, 8, metal, metal);
    m.box({0.28f, 0.8f, -0.345f}, {0.4f, 0.81f, -0.335f}, metal);
    m.box({0.3f, 0.66f, -0.345f}, {0.38f, 0.67f, -0.335f}, metal);
    m.diamond({0.34f, 0.96f, -0.34f}, 0.012f, 0.012f, glow); // beacon
    return m;
}

// --- Turrets ------------------------------------------------------------------

// A gun barrel along +z from the mantlet, with a thicker muzzle.
void barrel(Mesh& m, float x, float y, float z0, float length, float bore, bool muzzleBrake)
{
    m.cylinder({x, y, z0}, {x, y, z0 + length}, bore * 1.25f, bore, 12, metal, blackened);
    if (muzzleBrake)
        m.cylinder({x, y, z0 + length - 0.01f}, {x, y, z0 + length + 0.035f}, bore * 1.6f, bore * 1.6f, 12, metal,
                   blackened);
}

Mesh gunTurret(float width, float height, float back, float front, float bore, float length, int barrels,
               float spacing)
{
    Mesh m;
    hullBody(m, 0.0f, height, width, -back, front, width * 0.78f, -back * 0.9f, front * 0.6f, camo);
    m.box({-width * 0.75f, height * 0.15f, -back - 0.045f}, {width * 0.75f, height * 0.85f, -back + 0.01f}, camo); // bustle
    float my = height * 0.5f;
    m.box({-width * 0.55f, my - height * 0.35f, front * 0.55f}, {width * 0.55f, my + height * 0.35f, front + 0.02f},
          metal); // mantlet
    for (int i = 0; i < barrels; ++i) {
        float x = barrels == 1 ? 0.0f : (i == 0 ? spacing : -spacing);
        barrel(m, x, my, front + 0.02f, length, bore, true);
    }
    m.cylinder({width * 0.4f, height, -back * 0.35f}, {width * 0.4f, height + 0.03f, -back * 0.35f}, 0.035f, 0.03f,
               12, camo, metal); // commander's cupola
    m.box({-width * 0.6f, height, -back * 0.6f}, {-width * 0.6f + 0.02f, height + 0.015f, -back * 0.2f}, metal); // hatch hinge
    return m;
}

Mesh artilleryTurret() // att.3dm: a gun house with a long barrel raised to fire high
{
    Mesh m;
    hullBody(m, 0.0f, 0.12f, 0.15f, -0.2f, 0.12f, 0.13f, -0.18f, 0.06f, camo);
    m.box({-0.05f, 0.03f, 0.1f}, {0.05f, 0.12f, 0.16f}, metal); // cradle
    float elevation = 35.0f * pi / 180.0f;
    V3 dir{0, std::sin(elevation), std::cos(elevation)};
    V3 pivot{0, 0.08f, 0.12f};
    m.cylinder(pivot, pivot + dir * 0.36f, 0.026f, 0.02f, 14, metal, blackened);
    m.cylinder(pivot + dir * 0.34f, pivot + dir * 0.39f, 0.032f, 0.032f, 14, metal, blackened); // muzzle brake
    for (float x : {-0.035f, 0.035f}) // recoil cylinders
        m.cylinder(pivot + V3{x, 0.02f, 0}, pivot + V3{x, 0.02f, 0} + dir * 0.14f, 0.012f, 0.012f, 8, metal, metal);
    m.box({0.13f, 0.04f, -0.14f}, {0.17f, 0.1f, -0.02f}, metal); // ammunition locker
    return m;
}

Mesh sensorTurret() // sensor.3dm: a mast with a dish, turned by the battle as it scans
{
    Mesh m;
    m.cylinder({0, 0, 0}, {0, 0.04f, 0}, 0.07f, 0.06f, 16, camo, metal);
    m.cylinder({0, 0.04f, 0}, {0, 0.17f, 0}, 0.014f, 0.012f, 8, metal, metal);
    float tilt = 25.0f * pi / 180.0f;
    V3 axis{0, std::sin(tilt), std::cos(tilt)};
    V3 centre{0, 0.19f, 0.0f};
    m.cylinder(centre - axis * 0.015f, centre + axis * 0.025f, 0.035f, 0.12f, 20, camo, concrete); // dish
    m.cylinder(centre + axis * 0.025f, centre + axis * 0.1f, 0.006f, 0.004f, 6, metal, metal);    // feed arm
    m.box({-0.012f, 0.0f, -0.012f}, {0.012f, 0.012f, 0.012f}, metal);
    m.diamond(centre + axis * 0.105f, 0.012f, 0.012f, metal); // feed horn
    return m;
}

Mesh machineGunTurret() // mgt.3dm: a ring mount with a shielded heavy machine gun
{
    Mesh m;
    m.cylinder({0, 0, 0}, {0, 0.03f, 0}, 0.075f, 0.07f, 16, camo, metal);
    m.box({-0.065f, 0.03f, 0.045f}, {0.065f, 0.1f, 0.06f}, camo); // gun shield
    m.box({-0.014f, 0.05f, -0.05f}, {0.014f, 0.075f, 0.09f}, metal); // receiver
    m.cylinder({0, 0.063f, 0.09f}, {0, 0.063f, 0.25f}, 0.008f, 0.006f, 8, metal, blackened); // barrel
    m.cylinder({0, 0.063f, 0.23f}, {0, 0.063f, 0.26f}, 0.011f, 0.011f, 8, blackened, blackened); // flash hider
    m.box({0.016f, 0.04f, -0.02f}, {0.05f, 0.075f, 0.04f}, camo); // ammunition can
    m.box({-0.02f, 0.03f, -0.07f}, {0.02f, 0.06f, -0.05f}, metal); // grips
    return m;
}

Mesh refuelTurret() // rft.3dm: a fuel tank on saddles with a hose reel and nozzle
{
    Mesh m;
    for (float z : {-0.11f, 0.09f})
        m.box({-0.09f, 0.0f, z - 0.02f}, {0.09f, 0.04f, z + 0.02f}, metal);
    m.cylinder({0, 0.1f, -0.17f}, {0, 0.1f, 0.15f}, 0.095f, 0.095f, 18, camo, hazard); // tank
    m.cylinder({0, 0.19f, 0.0f}, {0, 0.215f, 0.0f}, 0.03f, 0.03f, 10, metal, metal);     // filler cap
    m.cylinder({-0.08f, 0.06f, 0.19f}, {0.08f, 0.06f, 0.19f}, 0.045f, 0.045f, 14, metal, wheelFace); // reel
    // The hose: short straight pieces from the reel down to a nozzle.
    const V3 hose[] = {{0.08f, 0.06f, 0.21f}, {0.11f, 0.05f, 0.23f}, {0.14f, 0.03f, 0.22f}, {0.16f, 0.02f, 0.17f},
                       {0.17f, 0.02f, 0.1f}};
    for (std::size_t i = 0; i + 1 < std::size(hose); ++i)
        m.cylinder(hose[i], hose[i + 1], 0.009f, 0.009f, 8, rubber, rubber);
    m.cylinder({0.17f, 0.02f, 0.1f}, {0.17f, 0.02f, 0.06f}, 0.013f, 0.008f, 8, hazard, metal); // nozzle
    return m;
}

Mesh shell() // Shell.3dm: a small glowing round; grown, it is the burst
{
    Mesh m;
    m.sphere({0, 0, 0}, 0.03f, 12, 8, glow);
    return m;
}

Mesh contactMarker() // spin.3dm: a turning diamond over a ring, in the owner's colours
{
    Mesh m;
    m.diamond({0, 0.32f, 0}, 0.1f, 0.16f, camo);
    m.cylinder({0, 0.0f, 0}, {0, 0.02f, 0}, 0.2f, 0.19f, 24, camo, camo);
    m.cylinder({0, 0.02f, 0}, {0, 0.14f, 0}, 0.012f, 0.012f, 8, metal, metal);
    return m;
}

std::vector<std::pair<std::string, std::function<Mesh()>>> modelBuilders()
{
    return {
        {"htb.3dm", hoverHull},
        {"ntb.3dm", trackedHull},
        {"atb.3dm", artilleryTruck},
        {"ifv.3dm", ifvHull},
        {"hap.3dm", emplacement},
        {"rfb.3dm", refuelTruck},
        {"hq.3dm", headQuarters},
        // Bores and lengths follow the guns: 95 mm long, 80 mm shorter, twin 80 mm.
        {"mtt.3dm", [] { return gunTurret(0.14f, 0.09f, 0.17f, 0.15f, 0.017f, 0.27f, 1, 0.0f); }},
        {"ltt.3dm", [] { return gunTurret(0.115f, 0.075f, 0.14f, 0.12f, 0.013f, 0.24f, 1, 0.0f); }},
        {"htt.3dm", [] { return gunTurret(0.17f, 0.1f, 0.19f, 0.16f, 0.014f, 0.27f, 2, 0.045f); }},
        {"att.3dm", artilleryTurret},
        {"sensor.3dm", sensorTurret},
        {"mgt.3dm", machineGunTurret},
        {"rft.3dm", refuelTurret},
        // The catalogue also names "shell.3dm": the data look-up matches
        // names without regard to case, so one file serves both.
        {"Shell.3dm", shell},
        {"spin.3dm", contactMarker},
    };
}

} // namespace

bool writeModels(const fs::path& modelDir, std::string& error)
{
    for (const auto& [file, build] : modelBuilders())
        if (!writePackedFile((modelDir / file).string(), build().encode(), error))
            return false;
    return true;
}

} // namespace vxm::assets
