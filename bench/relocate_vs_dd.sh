#!/usr/bin/env bash
# Times emptying 1 GiB of file data out of the front of a 4 GiB exFAT volume
# (the front relocator, made durable) against `dd bs=256K` copying the same
# bytes within the image (also made durable), one run each with hyperfine.
# Target: at most 1.5x. The copy made before each run is synced first, so
# neither run pays for flushing it.
#
#   bench/relocate_vs_dd.sh
# Builds the dev preset when the driver is missing. Needs root (the files
# are written through exfat-fuse on a loop device), mkfs.exfat, hyperfine and
# about 2.5 GiB of real disk space.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
driver="$repo/build/dev/bench/bench_relocate"

if [ ! -x "$driver" ]; then
  (cd "$repo" && cmake --preset dev >/dev/null && cmake --build build/dev -j2 --target bench_relocate >/dev/null)
fi

work="$(mktemp -d)"
mnt="$work/mnt"
mkdir "$mnt"
loop=""
trap 'umount "$mnt" 2>/dev/null || true; [ -z "$loop" ] || losetup -d "$loop"; rm -rf "$work"' EXIT

fresh="$work/fresh.img"
image="$work/volume.img"
truncate -s 4G "$fresh"
mkfs.exfat -c 32K -L Bench "$fresh" >/dev/null
# 16 files of 64 MiB: they fill the heap from its front. exfat-fuse
# mounts only block devices as root, so the image goes on a loop device.
loop="$(losetup -f --show "$fresh")"
mount.exfat-fuse "$loop" "$mnt" >/dev/null 2>&1
for i in $(seq 1 16); do
  head -c 64M /dev/urandom > "$mnt/file$i.bin"
done
umount "$mnt"
losetup -d "$loop"
loop=""
fsck.exfat -n "$fresh" | grep -q clean || { echo "the filled volume isn't clean" >&2; exit 1; }

front=$((1 << 30))
# dd copies the same gigabyte from the heap's front to the back half of the image.
heap=$(( $(od -An -tu4 -j88 -N4 "$fresh") * 512 ))
hyperfine --runs 1 --export-json "$work/relocate.json" \
  --prepare "cp --sparse=always $fresh $image && sync" "$driver $image $front" >/dev/null
moved="$(cp --sparse=always "$fresh" "$image" && "$driver" "$image" "$front")"
fsck.exfat -n "$image" | grep -q clean || { echo "the relocated volume isn't clean" >&2; exit 1; }
hyperfine --runs 1 --export-json "$work/dd.json" \
  --prepare "cp --sparse=always $fresh $image && sync" \
  "dd if=$image of=$image bs=256K iflag=skip_bytes oflag=seek_bytes skip=$heap seek=$((2 << 30)) count=4096 conv=notrunc,fsync status=none" >/dev/null

python3 - "$work" "$moved" <<'PY'
import json, sys
def mean(name):
    return json.load(open(f"{sys.argv[1]}/{name}.json"))["results"][0]["mean"]
relocate, dd = mean("relocate"), mean("dd")
print(sys.argv[2])
print(f"relocator: empty 1 GiB of the front   {relocate*1000:9.1f} ms")
print(f"dd bs=256K: copy the same bytes       {dd*1000:9.1f} ms")
print(f"ratio {relocate/dd:.2f}x (target at most 1.5x)")
PY
