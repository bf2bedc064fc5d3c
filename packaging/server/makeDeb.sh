#!/usr/bin/env bash
# Builds the vexmoor-server package (the server as a system service: its
# unit, settings, user and admin command) beside the game's, from a
# configured build: makeDeb.sh BUILD_DIR OUT_DIR. The program itself is the
# game package's VXMServer, which this package depends on at its version.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
out=$(cd "$2" && pwd)
field() { sed -n "s/^set($1 \"\(.*\)\")\$/\1/p" "$build/CPackConfig.cmake"; }
version=$(field CPACK_PACKAGE_VERSION)
contact=$(field CPACK_PACKAGE_CONTACT)
[ -n "$version" ] && [ -f "$build/packaging/changelog" ] || { echo "makeDeb.sh: $build is no configured build" >&2; exit 1; }

root=$(mktemp -d /tmp/vexmoor-server-deb.XXXXXX)
trap 'rm -rf "$root"' EXIT
umask 022
chmod 0755 "$root"
install -D -m 0644 "$here/vexmoor-server.service" "$root/lib/systemd/system/vexmoor-server.service"
install -D -m 0644 "$here/server.conf" "$root/etc/vexmoor/server.conf"
install -D -m 0755 "$here/vexmoor-server-admin" "$root/usr/sbin/vexmoor-server-admin"
install -d "$root/usr/share/man/man8" "$root/usr/share/doc/vexmoor-server" "$root/DEBIAN"
sed "s/@PROJECT_VERSION@/$version/" "$here/vexmoor-server-admin.8" | gzip -9n >"$root/usr/share/man/man8/vexmoor-server-admin.8.gz"
install -m 0644 "$here/../copyright" "$root/usr/share/doc/vexmoor-server/copyright"
gzip -9n <"$build/packaging/changelog" >"$root/usr/share/doc/vexmoor-server/changelog.gz"
chmod 0644 "$root/usr/share/man/man8/vexmoor-server-admin.8.gz" "$root/usr/share/doc/vexmoor-server/changelog.gz"

install -D -m 0644 "$here/lintian-overrides" "$root/usr/share/lintian/overrides/vexmoor-server"
install -m 0755 "$here/postinst" "$here/prerm" "$here/postrm" "$root/DEBIAN/"
echo /etc/vexmoor/server.conf >"$root/DEBIAN/conffiles"
(cd "$root" && find lib usr -type f | LC_ALL=C sort | xargs md5sum) \
  >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/conffiles" "$root/DEBIAN/md5sums"
cat >"$root/DEBIAN/control" <<CONTROL
Package: vexmoor-server
Source: vexmoor
Version: $version
Architecture: all
Maintainer: $contact
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: vexmoor (>= $version), adduser
Section: games
Priority: optional
Description: Vexmoor net game server as a system service
 Runs the Vexmoor net game server, VXMServer, as a systemd service under a
 system user of its own: its games in /var/lib/vexmoor-server, its settings
 in /etc/vexmoor/server.conf (read again on systemctl reload), its log in
 the journal, restarted when it fails and watched by systemd's watchdog.
 .
 Enable it with: systemctl enable --now vexmoor-server. Games are made,
 listed and backed up with vexmoor-server-admin.
CONTROL
dpkg-deb --root-owner-group -Zxz --build "$root" "$out/vexmoor-server_${version}_all.deb" >/dev/null
echo "$out/vexmoor-server_${version}_all.deb"
