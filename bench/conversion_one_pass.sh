#!/usr/bin/env bash
# Times converting about 1 GB of mixed files to exFAT in one pass on a
# 4 GiB loop disk (ext4 in a partition typed Apple_HFS standing in for Mac
# OS Extended; copy, check reads, removal, grow and naming) against `cp -a`
# of the same tree onto a fresh exFAT mount of the same disk, flushed; one
# run each, both after the room is made. Prints the ratio; exits 1 above
# 2.5.
#
#   bench/conversion_one_pass.sh [WORK_FOLDER]
# Builds the dev preset's driver when it is missing. Needs root, FUSE,
# exfatprogs, exfat-fuse, e2fsprogs, gdisk and about 2 GiB of disk space.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build/dev}"
driver="$build/bench/conversion_one_pass_driver"
if [ ! -x "$driver" ]; then
  (cd "$here" && cmake --preset dev >/dev/null && cmake --build build/dev -j2 --target conversion_one_pass_driver >/dev/null)
fi
[ "$(id -u)" = 0 ] || { echo "loop disks and mounts need root" >&2; exit 2; }

work="${1:-$(mktemp -d /var/tmp/dravik-conversion-one-pass.XXXXXX)}"
mkdir -p "$work"
# The loop disk is told apart by its image's absolute path.
work="$(cd "$work" && pwd -P)"
cleanup() {
  # What a failed driver left: its mounts, then its loop device.
  findmnt -rn -o TARGET | awk -v w="$work/" 'index($0, w) == 1' | sort -r | while read -r point; do
    umount "$(printf '%b' "$point")" || true
  done
  for loop in $(losetup -j "$work/disk.img" -O NAME -n 2>/dev/null); do
    partx -d "$loop" 2>/dev/null || true
    losetup -d "$loop" || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

"$driver" "$work" >"$work/driver.txt"
python3 - "$work/driver.txt" <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
values = dict(line.split() for line in lines[1:])
cp, convert = float(values["cp_ms"]), float(values["convert_ms"])
ratio = convert / max(cp, 1.0)
print(lines[0])
print(f"conversion {convert:.0f} ms   cp -a {cp:.0f} ms   ratio {ratio:.2f} (target 2.50)")
sys.exit(0 if ratio <= 2.5 else 1)
PY
