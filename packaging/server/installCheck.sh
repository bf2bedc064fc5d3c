#!/usr/bin/env bash
# Installs both packages into a fresh Debian root and checks what the server
# package made there: its user, its folders and settings with their owners
# and modes; then runs the unit's own command line by hand as the service's
# user in that root (a root without systemd cannot start units), makes a game
# with vexmoor-server-admin and has a headless client play a turn through
# its links. Root only; the first run downloads a minimal Debian with
# debootstrap and keeps it as a tarball in BUILD_DIR for the next.
# Usage: installCheck.sh BUILD_DIR (holding both .deb files) NET_TESTS_PROGRAM
set -euo pipefail
build=$(cd "$1" && pwd)
tests=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "installCheck.sh installs into a root of its own: run it as root"
debs=("$build"/vexmoor_*.deb "$build"/vexmoor-server_*.deb)
[ -f "${debs[0]}" ] && [ -f "${debs[1]}" ] || fail "no packages in $build"

root=$(mktemp -d /tmp/vexmoor-root.XXXXXX)
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  if mountpoint -q "$root/proc"; then umount "$root/proc"; fi
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
cache=$build/bookworm-minbase.tar
if [ ! -f "$cache" ]; then
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$build/debootstrap.log" ||
    fail "debootstrap: $(tail -5 "$build/debootstrap.log")"
  tar -C "$root" -cf "$cache.new" . && mv "$cache.new" "$cache"
else
  tar -C "$root" -xf "$cache"
fi
# mktemp makes the root 0700 (and the cached tarball keeps that): the
# service's user could reach no file in it.
chmod 755 "$root"
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "${debs[@]}" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
in_root apt-get update -qq >/dev/null
in_root apt-get install -y -qq --no-install-recommends "/tmp/$(basename "${debs[0]}")" \
  "/tmp/$(basename "${debs[1]}")" >"$build/install.log" 2>&1 || fail "apt install: $(tail -20 "$build/install.log")"

in_root getent passwd vexmoor-server | grep -q ":/var/lib/vexmoor-server:" || fail "no vexmoor-server user"
[ "$(in_root stat -c '%a %U %G' /var/lib/vexmoor-server)" = "700 vexmoor-server vexmoor-server" ] ||
  fail "/var/lib/vexmoor-server: $(in_root stat -c '%a %U %G' /var/lib/vexmoor-server)"
[ "$(in_root stat -c '%a %U %G' /etc/vexmoor/server.conf)" = "640 root vexmoor-server" ] ||
  fail "/etc/vexmoor/server.conf: $(in_root stat -c '%a %U %G' /etc/vexmoor/server.conf)"

# A port no one uses, so that the check runs beside anything else.
port=$((20000 + RANDOM % 40000))
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((20000 + RANDOM % 40000)); done
echo "listen = 127.0.0.1:$port" >>"$root/etc/vexmoor/server.conf"
command=$(sed -n 's/^ExecStart=//p' "$root/lib/systemd/system/vexmoor-server.service")
read -r -a words <<<"$command"
chroot --userspec=vexmoor-server:vexmoor-server "$root" env -i PATH=/usr/bin:/bin "${words[@]}" 2>"$build/service.log" &
server=$!
for _ in $(seq 1 200); do
  grep -q "listening on 127.0.0.1:$port" "$build/service.log" && break
  kill -0 "$server" 2>/dev/null || fail "the service's command ended: $(cat "$build/service.log")"
  sleep 0.1
done
grep -q "listening on" "$build/service.log" || fail "the service does not listen: $(cat "$build/service.log")"
# Lockstep: the test's headless players hold the battle and play the turns.
in_root vexmoor-server-admin --create --lockstep --map Skirmish.vxt --army /usr/share/vexmoor/North.vxa \
  --army /usr/share/vexmoor/South.vxa >"$build/links.txt" || fail "vexmoor-server-admin --create"
VXM_SERVICE_LINKS=$build/links.txt "$tests" --gtest_filter='InstalledService.*' >"$build/play.log" 2>&1 ||
  fail "the installed service's game: $(tail -20 "$build/play.log")"
grep -q "\[  PASSED  \] 1 test" "$build/play.log" || fail "the turn was not played: $(tail -5 "$build/play.log")"
echo "vexmoor and vexmoor-server install into a fresh Debian root; the service's command serves a played turn"
