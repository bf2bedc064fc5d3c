#!/usr/bin/env bash
# Installs the suite into a scratch prefix and starts each program as a
# player who installed it would: from the menu, in no run directory, with a
# home of their own. Usage: installTest.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d /tmp/vxm-install.XXXXXX)
pids=()
cleanup() {
  # SIGKILL: what is checked here is the data, not how a program shuts down.
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/VXM bin/VXMSetup bin/VXMArmy bin/VXMMapEdit bin/VXMMapGen bin/VXMServer share/man/man6/VXMServer.6.gz \
         share/vexmoor/basevxm/maps/Skirmish.vxt share/vexmoor/basevxm/bmp/Font.bmp share/vexmoor/North.vxa \
         share/applications/vexmoor.desktop share/applications/vexmoor-army.desktop \
         share/applications/vexmoor-mapedit.desktop share/applications/vexmoor-mapgen.desktop \
         share/icons/hicolor/16x16/apps/vexmoor.png share/icons/hicolor/256x256/apps/vexmoor-mapgen.png \
         share/metainfo/vexmoor.metainfo.xml share/man/man6/VXM.6.gz share/man/man6/VXMSetup.6.gz \
         share/doc/vexmoor/copyright; do
  [ -e "$prefix/$f" ] || fail "cmake --install did not lay out $f"
done

# --help and --version are answered before any display is needed.
for program in VXM VXMSetup VXMArmy VXMMapEdit VXMMapGen VXMServer; do
  out=$(env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$prefix/bin/$program" --version) ||
    fail "$program --version exited with $?"
  [[ $out == "$program (Vexmoor) "* ]] || fail "$program --version printed: $out"
  out=$(env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$prefix/bin/$program" --help) ||
    fail "$program --help exited with $?"
  [[ $out == "Usage: $program"* ]] || fail "$program --help printed: $out"
done

# Waits up to 30 s for a condition.
waitFor() {
  for _ in $(seq 300); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Each tool, started outside any run directory by a new player, makes the
# game folder with the sample armies and works in it.
for program in VXMSetup VXMArmy VXMMapEdit VXMMapGen; do
  home=$scratch/home-$program
  mkdir -p "$home" "$scratch/elsewhere"
  (cd "$scratch/elsewhere" && exec env -u XDG_DATA_HOME HOME="$home" QT_QPA_PLATFORM=offscreen \
     "$prefix/bin/$program" >/dev/null 2>&1) &
  pid=$!
  pids+=("$pid")
  folder=$home/.local/share/vexmoor
  waitFor "[ \"\$(readlink /proc/$pid/cwd)\" = '$folder' ]" ||
    fail "$program does not work in $folder (works in $(readlink /proc/$pid/cwd))"
  [ -d "$folder/basevxm/maps" ] || fail "$program made no basevxm/maps in the game folder"
  for army in North South East West; do
    [ -f "$folder/$army.vxa" ] || fail "$program did not copy $army.vxa into the game folder"
  done
  [ ! -e "$folder/basevxm/bmp" ] || fail "$program copied installed data into the game folder"
  kill -0 "$pid" 2>/dev/null || fail "$program ended by itself"
  kill -KILL "$pid"
done

# The battle, started in the game folder as the launcher starts it, finds
# every texture, sound, model and the map in the installed data.
if [ -n "${DISPLAY:-}" ]; then
  folder=$scratch/home-VXMSetup/.local/share/vexmoor
  (cd "$folder" && exec "$prefix/bin/VXM" -window -map Skirmish.vxt -army North.vxa -army South.vxa \
     >/dev/null 2>&1) &
  pid=$!
  pids+=("$pid")
  waitFor "grep -q 'Loading Textures...Complete' '$folder/LogFile.txt' 2>/dev/null" ||
    fail "VXM did not load its data: $(cat "$folder/LogFile.txt" 2>/dev/null)"
  ! grep -q "could not be\|not found\|refused" "$folder/LogFile.txt" ||
    fail "VXM missed installed data: $(cat "$folder/LogFile.txt")"
  kill -KILL "$pid"
fi
echo "installed suite works from $prefix"
