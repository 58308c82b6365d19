#!/usr/bin/env bash
# The Debian packages in a fresh minimal Debian: debootstrap into a temporary folder, the packages
# installed with apt resolving their dependencies, then tarvix-check on the shipped examples,
# "import tarvix" in Debian's Python, the service started with its unit's command line answering
# /v1/health on loopback, and a purge that leaves no file of ours behind. Needs root and a Debian
# mirror (TARVIX_DEB_MIRROR, default the one of this machine's apt sources or deb.debian.org).
#   deb_install_test.sh DEB_FOLDER
set -euo pipefail
quellen=$(cd "$(dirname "$0")/../.." && pwd)
debs=$(cd "$1" && pwd)
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "deb_install_test.sh: needs root (debootstrap, chroot)" >&2; exit 1; }
  exec sudo -E "$0" "$@"
fi
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
mirror=${TARVIX_DEB_MIRROR:-http://deb.debian.org/debian}

wurzel=$(mktemp -d /tmp/tarvix-debootstrap.XXXXXX)
chmod 755 "$wurzel"   # the root of a system, which apt's own user must be able to enter
aufraeumen() {
  mountpoint -q "$wurzel/proc" && umount -l "$wurzel/proc"
  mountpoint -q "$wurzel/dev" && umount -l "$wurzel/dev"
  rm -rf --one-file-system "$wurzel"
}
trap aufraeumen EXIT
schritt() { echo "== $*"; }
im() { chroot "$wurzel" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

schritt "debootstrap $suite (minbase) from $mirror"
debootstrap --variant=minbase "$suite" "$wurzel" "$mirror" >"$wurzel.log" 2>&1 || { tail -20 "$wurzel.log"; exit 1; }
rm -f "$wurzel.log"
mount -t proc proc "$wurzel/proc"
mount --bind /dev "$wurzel/dev"
cp /etc/resolv.conf "$wurzel/etc/resolv.conf" 2>/dev/null || true
mkdir -p "$wurzel/tmp/debs" "$wurzel/tmp/beispiele"
pakete=()
for d in "$debs"/tarvix_*.deb "$debs"/python3-tarvix_*.deb; do
  cp "$d" "$wurzel/tmp/debs/"
  pakete+=("/tmp/debs/$(basename "$d")")
done
cp "$quellen"/examples/*.json "$wurzel/tmp/beispiele/"

schritt "apt installs the packages with their dependencies"
apt_im() { im env DEBIAN_FRONTEND=noninteractive apt-get -y -q "$@" >"$wurzel/tmp/apt.log" 2>&1 || { cat "$wurzel/tmp/apt.log"; exit 1; }; }
apt_im update
apt_im install --no-install-recommends "${pakete[@]}"
im dpkg-query -L tarvix python3-tarvix | sort -u >"$wurzel/tmp/dateien"

schritt "tarvix-check on the shipped examples"
im tarvix-check --version
im tarvix-check /tmp/beispiele/fehlerfrei.json
status=0
im tarvix-check /tmp/beispiele/eine-meldung.json || status=$?
[ "$status" -eq 1 ] || { echo "eine-meldung.json: status $status, expected 1"; exit 1; }

schritt "import tarvix in Debian's Python"
im python3 -c '
import json, tarvix
d = tarvix.check(json.load(open("/tmp/beispiele/eine-meldung.json")))
assert d["ergebnis"] == 1 and [m["fehler"] for m in d["meldungen"]] == [30314], d
print("tarvix", tarvix.__version__, tarvix.plugin_versions())'

schritt "the service with its unit's command line answers /v1/health"
befehl=$(sed -n 's/^ExecStart=//p' "$wurzel/lib/systemd/system/tarvix-serve.service")
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
befehl=${befehl/127.0.0.1:8080/127.0.0.1:$port}   # 8080 may be taken on the machine running the test
mkdir -p "$wurzel/var/lib/tarvix"
# shellcheck disable=SC2086
chroot "$wurzel" /usr/bin/env -i PATH=/usr/bin:/bin $befehl 2>"$wurzel/tmp/dienst.log" &
dienst=$!
antwort=""
for _ in $(seq 1 100); do
  antwort=$(python3 -c "import urllib.request; print(urllib.request.urlopen('http://127.0.0.1:$port/v1/health', timeout=2).read().decode())" 2>/dev/null) && break
  sleep 0.2
done
kill -TERM "$dienst" 2>/dev/null || true
wait "$dienst" || { echo "the service did not end with status 0"; cat "$wurzel/tmp/dienst.log"; exit 1; }
python3 -c 'import json,sys; d=json.loads(sys.argv[1]); assert d["status"]=="ok", d; print(sys.argv[1])' "$antwort" \
  || { echo "no health answer: $antwort"; cat "$wurzel/tmp/dienst.log"; exit 1; }

schritt "apt-get purge leaves no file of ours behind"
apt_im purge tarvix python3-tarvix
uebrig=0
# Every file of the packages is gone, and so is every folder named after us (shared folders such
# as /usr/bin stay).
while read -r f; do
  [ -z "$f" ] && continue
  if [ -e "$wurzel$f" ] || [ -L "$wurzel$f" ]; then
    if [ ! -d "$wurzel$f" ] || [[ $f == *tarvix* ]]; then echo "left behind: $f"; uebrig=1; fi
  fi
done < <(cat "$wurzel/tmp/dateien"; echo /var/lib/tarvix)
[ "$uebrig" -eq 0 ] || exit 1
echo "Debian packages: all passed"
