#!/usr/bin/env bash
# Times one reading of the disk layouts through the disk utility's Linux
# stand-in (DiskutilLayoutReader::disks() over a loop device with a GUID
# table, an EFI partition, a gap and an exFAT volume) against one
# `lsblk -J -b -O` run per disk-utility call it makes. Each call runs lsblk
# once, so the rest is the property lists, sysfs, udev data and libblkid.
# Target: at most 2x. Best of five runs each. Needs root.
#
#   bench/disks_vs_lsblk.sh
# Builds the dev preset when the driver is missing.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
driver="$repo/build/dev/bench/bench_disks"

if [ "$(id -u)" -ne 0 ]; then
  echo "disks_vs_lsblk: loop devices need root" >&2
  exit 1
fi
if [ ! -x "$driver" ]; then
  (cd "$repo" && cmake --preset dev >/dev/null && cmake --build build/dev -j3 --target bench_disks >/dev/null)
fi

work="$(mktemp -d)"
image="$work/disk.img"
loop=""
cleanup() {
  if [ -n "$loop" ]; then
    partx -d "$loop" 2>/dev/null || true
    losetup -d "$loop" || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

truncate -s 128M "$image"
sgdisk -o -n1:2048:67583 -t1:EF00 -n2:108544:174079 -t2:0700 "$image" >/dev/null
loop="$(losetup -f --show "$image")"
partx -u "$loop"
mkfs.vfat -n EFI "${loop}p1" >/dev/null
mkfs.exfat -L Photos "${loop}p2" >/dev/null

read -r _ calls _ disks < <("$driver" "$(basename "$loop")")

best=""
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  lsblk -J -b -O >/dev/null
  took=$(( $(date +%s%N) - start ))
  if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
done

python3 - "$calls" "$disks" "$best" <<'PY'
import sys
calls, disks, lsblk = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]) / 1e9
baseline = calls * lsblk
print(f"disk-utility calls in one disks()          {calls:9d}")
print(f"DiskutilLayoutReader::disks()              {disks*1000:9.1f} ms")
print(f"{calls} x lsblk -J -b -O                      {baseline*1000:9.1f} ms")
ratio = disks / baseline
print(f"disks() / lsblk per call                   {ratio:9.2f}x   (target <= 2x: {'met' if ratio <= 2 else 'MISSED'})")
PY
