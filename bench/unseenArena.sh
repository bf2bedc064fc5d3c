#!/usr/bin/env bash
# The arena on ground and armies the computer was never tuned on: maps from
# the random map generator in four sizes and three armies of other mixes.
# Every file is made afresh from fixed seeds, so each run meets the same ones;
# with GROUND_SEED set, the maps' seeds and the armies' counts come from it
# instead, so that a change is measured on ground nobody has tuned it to.
#
#   [GROUND_SEED=N] bench/unseenArena.sh BUILD_DIR [aiArena options...]
#
# e.g. bench/unseenArena.sh build --against defender,classic --seeds 3
#      GROUND_SEED=$RANDOM bench/unseenArena.sh build --level hard --against normal --mirrored
set -euo pipefail

build=${1:?usage: unseenArena.sh BUILD_DIR [aiArena options...]}
shift
build=$(cd "$build" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vxm_unseen.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/maps" "$work/armies"

mapgen=$build/run/VXMMapGen
ground=${GROUND_SEED:-}
# width height road rivers river-width walls seed
while read -r w h road rivers rw walls seed; do
    [[ -n $ground ]] && seed=$(( (ground * 7919 + seed) % 1000003 ))
    QT_QPA_PLATFORM=offscreen "$mapgen" --width "$w" --height "$h" --road "$road" --rivers "$rivers" \
        --river-width "$rw" --walls "$walls" --seed "$seed" --output "$work/maps/gen${w}x${h}s$seed.vxt" >/dev/null
done <<'EOF'
64 64 20 1 3 15 11
96 96 30 1 4 20 23
128 128 30 2 4 25 37
80 160 25 1 5 20 41
EOF

# Armies as the army editor writes them: a name, then for every type its
# name, hull, turret, two shells, their rounds and its count (little-endian);
# below each type reads as name, hull, turret, shell, rounds, shell, rounds, count.
python3 - "$work/armies" "$ground" <<'EOF'
import random, struct, sys, os
# catalogue indexes
HOVER, MEDIUM, ARTY_TRUCK, LIGHT, HEAVY, IFV, EMPLACEMENT, REFUEL = range(8)
MEDIUM_T, ARTY_T, SENSOR, MG, LIGHT_T, HEAVY_T = range(6)
SMOKE, AP, HEAT, SABOT, MGR, SCATTER = range(6)
N = -1
def text(s):
    b = s.encode()
    return struct.pack('<i', len(b) + 1) + b + b'\0'
def army(name, types):
    out = text(name) + struct.pack('<i', len(types))
    for t in types:
        name, hull, turret, shell1, ammo1, shell2, ammo2, count = t
        out += text(name) + struct.pack('<7i', hull, turret, shell1, shell2, ammo1, ammo2, count)
    return out
mixes = {
    'Column.vxa': ('Steel Column', [
        ('Heavy Tank', HEAVY, HEAVY_T, SABOT, 18, HEAT, 10, 3),
        ('Medium Tank', MEDIUM, MEDIUM_T, AP, 20, HEAT, 12, 3),
        ('Scout Car', IFV, MG, MGR, 30, N, 0, 2),
        ('Fuel Bowser', REFUEL, N, N, 0, N, 0, 1)]),
    'Skimmers.vxa': ('Skimmer Pack', [
        ('Hover Tank', HOVER, LIGHT_T, SABOT, 16, HEAT, 10, 6),
        ('Hover Gunship', HOVER, MG, MGR, 30, N, 0, 2),
        ('Mortar Truck', ARTY_TRUCK, ARTY_T, SCATTER, 12, SMOKE, 8, 1),
        ('Fuel Bowser', REFUEL, N, N, 0, N, 0, 1)]),
    'GunLine.vxa': ('Gun Line', [
        ('Medium Tank', MEDIUM, MEDIUM_T, AP, 20, HEAT, 12, 4),
        ('Gun Pit', EMPLACEMENT, HEAVY_T, AP, 20, HEAT, 10, 2),
        ('Field Gun', ARTY_TRUCK, ARTY_T, SCATTER, 10, SMOKE, 10, 2),
        ('Light Tank', LIGHT, LIGHT_T, AP, 20, HEAT, 10, 2)]),
}
if sys.argv[2]:
    # Other counts of the same types: two to six of each fighting type, one
    # supplier, so that no mix is the one the computer was last measured on.
    draw = random.Random(int(sys.argv[2]))
    for file, (name, types) in mixes.items():
        mixes[file] = (name, [t[:7] + ((1 if t[1] == REFUEL else draw.randint(2, 6)),) for t in types])
for file, (name, types) in mixes.items():
    with open(os.path.join(sys.argv[1], file), 'wb') as f:
        f.write(army(name, types))
EOF

"$build/bench/aiArena" --maps "$work/maps" --armies "$work/armies" --no-big "$@"
