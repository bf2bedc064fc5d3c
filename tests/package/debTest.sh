#!/usr/bin/env bash
# Builds the Debian packages from a finished build and checks what a player's
# apt would see: the dependencies, the files, the menu entries, the AppStream
# metadata, and lintian's verdict; for the server's service package, its
# unit (systemd-analyze verify), settings and maintainer scripts.
# Usage: debTest.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d /tmp/vxm-deb.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >cpack.log 2>&1) ||
  fail "cpack: $(cat "$scratch/cpack.log")"
debs=("$scratch"/vexmoor_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || fail "cpack wrote no vexmoor_*.deb"

info=$(dpkg-deb --info "$deb")
depends=$(dpkg-deb --field "$deb" Depends)
for package in liballegro4.4 liballeggl4.4 libgl1 libgl1-mesa-dri libqt6widgets6 libqt6gui6 libqt6core6; do
  [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends names no $package: $depends"
done
[ "$(dpkg-deb --field "$deb" Package)" = vexmoor ] || fail "package name: $info"
[ "$(dpkg-deb --field "$deb" Section)" = games ] || fail "section: $info"

contents=$(dpkg-deb --contents "$deb")
for f in ./usr/bin/VXM ./usr/bin/VXMSetup ./usr/bin/VXMArmy ./usr/bin/VXMMapEdit ./usr/bin/VXMMapGen ./usr/bin/VXMServer \
         ./usr/share/vexmoor/basevxm/maps/Skirmish.vxt ./usr/share/vexmoor/basevxm/models/ntb.3dm \
         ./usr/share/vexmoor/North.vxa ./usr/share/applications/vexmoor.desktop \
         ./usr/share/icons/hicolor/48x48/apps/vexmoor.png ./usr/share/metainfo/vexmoor.metainfo.xml \
         ./usr/share/man/man6/VXMMapGen.6.gz ./usr/share/doc/vexmoor/copyright ./usr/share/doc/vexmoor/changelog.gz; do
  grep -q " $f\$" <<<"$contents" || fail "the package holds no $f"
done
! grep -q " \./usr/\(share/vexmoor/\)\?\(LogFile.txt\|shot[0-9]*\.bmp\)" <<<"$contents" ||
  fail "the package holds a log or a screenshot"

dpkg-deb --extract "$deb" "$scratch/root"
for entry in "$scratch"/root/usr/share/applications/*.desktop; do
  desktop-file-validate "$entry" || fail "desktop-file-validate $(basename "$entry")"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  program=$(sed -n 's/^Exec=//p' "$entry")
  [ -f "$scratch/root/usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "$(basename "$entry"): no icon $icon"
  [ -x "$scratch/root/usr/bin/$program" ] || fail "$(basename "$entry"): no program $program"
done
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$scratch/root/usr/share/metainfo/vexmoor.metainfo.xml" >"$scratch/as.log" 2>&1 || true
  ! grep -q "^E:" "$scratch/as.log" || fail "AppStream metadata: $(cat "$scratch/as.log")"
fi
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >"$scratch/lintian.log" 2>&1 || fail "lintian: $(cat "$scratch/lintian.log")"
fi
echo "$(basename "$deb") checked"

source=$(cd "$(dirname "$0")/../.." && pwd)
server=$("$source/packaging/server/makeDeb.sh" "$build" "$scratch") || fail "makeDeb.sh"
[ "$(dpkg-deb --field "$server" Package)" = vexmoor-server ] || fail "server package name"
version=$(dpkg-deb --field "$deb" Version)
[ "$(dpkg-deb --field "$server" Depends)" = "vexmoor (>= $version), adduser" ] ||
  fail "the server package depends on: $(dpkg-deb --field "$server" Depends)"
contents=$(dpkg-deb --contents "$server")
for f in ./lib/systemd/system/vexmoor-server.service ./etc/vexmoor/server.conf ./usr/sbin/vexmoor-server-admin \
         ./usr/share/man/man8/vexmoor-server-admin.8.gz ./usr/share/doc/vexmoor-server/copyright \
         ./usr/share/doc/vexmoor-server/changelog.gz; do
  grep -q " $f\$" <<<"$contents" || fail "the server package holds no $f"
done
dpkg-deb --ctrl-tarfile "$server" | tar -x -C "$scratch" ./conffiles ./postinst ./prerm ./postrm
[ "$(cat "$scratch/conffiles")" = /etc/vexmoor/server.conf ] || fail "conffiles: $(cat "$scratch/conffiles")"
for script in postinst prerm postrm; do sh -n "$scratch/$script" || fail "$script does not parse"; done
grep -q "adduser --system --group" "$scratch/postinst" || fail "postinst makes no system user"

dpkg-deb --extract "$server" "$scratch/server"
unit=$scratch/server/lib/systemd/system/vexmoor-server.service
for line in Type=notify WatchdogSec= Restart=on-failure User=vexmoor-server NoNewPrivileges=yes ProtectSystem=strict \
            ReadWritePaths=/var/lib/vexmoor-server PrivateTmp=yes StateDirectoryMode=0700 "ExecReload=/bin/kill -HUP"; do
  grep -q "^$line" "$unit" || fail "the unit has no $line"
done
"$source/packaging/server/checkUnit.sh" "$build/run/VXMServer" >"$scratch/verify.log" 2>&1 ||
  fail "systemd-analyze verify: $(cat "$scratch/verify.log")"
# The settings as shipped, and with every example setting but the database
# and certificate taken up, are ones the server reads.
settings=$scratch/server/etc/vexmoor/server.conf
sed -E 's/^#((host|idle|most-connections|open|metrics) = )/\1/' "$settings" >"$scratch/all.conf"
for conf in "$settings" "$scratch/all.conf"; do
  "$build/run/VXMServer" --data "$scratch/data" --config "$conf" --list >"$scratch/list.log" 2>&1 ||
    fail "VXMServer does not take $(basename "$conf"): $(cat "$scratch/list.log")"
done
sh -n "$scratch/server/usr/sbin/vexmoor-server-admin" || fail "vexmoor-server-admin does not parse"
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$server" >"$scratch/lintian.log" 2>&1 || fail "lintian: $(cat "$scratch/lintian.log")"
fi
echo "$(basename "$server") checked"
