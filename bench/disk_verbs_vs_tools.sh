#!/usr/bin/env bash
# Times `eraseVolume ExFAT` on a loop partition through the disk utility's
# Linux stand-in (listing, guard, unmount, mkfs.exfat, sfdisk --part-type,
# the kernel's rescan, the mount) against the same mkfs.exfat and
# `sfdisk --part-type` run by hand on the same partition. Target: at most
# 1.2x. Best of five runs each. Needs root.
#
#   bench/disk_verbs_vs_tools.sh
# Builds the dev preset when the driver is missing.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
driver="$repo/build/dev/bench/bench_disk_verbs"

if [ "$(id -u)" -ne 0 ]; then
  echo "disk_verbs_vs_tools: loop devices need root" >&2
  exit 1
fi
if [ ! -x "$driver" ]; then
  (cd "$repo" && cmake --preset dev >/dev/null && cmake --build build/dev -j2 --target bench_disk_verbs >/dev/null)
fi

work="$(mktemp -d)"
image="$work/disk.img"
loop=""
cleanup() {
  if [ -n "$loop" ]; then
    umount "$work"/media/bench/* 2>/dev/null || true
    partx -d "$loop" 2>/dev/null || true
    losetup -d "$loop" || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

truncate -s 2G "$image"
sgdisk -o -n1:2048:+64M -t1:EF00 -n2:0:0 -t2:0700 "$image" >/dev/null
loop="$(losetup -f --show "$image")"
partx -u "$loop"
name="$(basename "$loop")"
mkdir -p "$work/media"

read -r _ verb < <("$driver" "$name" "${name}p2" "$work/media")

best=""
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  mkfs.exfat -L Bench "${loop}p2" >/dev/null
  sfdisk --no-reread --no-tell-kernel --part-type "$loop" 2 EBD0A0A2-B9E5-4433-87C0-68B6B72699C7 >/dev/null 2>&1
  took=$(( $(date +%s%N) - start ))
  if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
done

python3 - "$verb" "$best" <<'PY'
import sys
verb, tools = float(sys.argv[1]), int(sys.argv[2]) / 1e9
print(f"eraseVolume ExFAT through the stand-in     {verb*1000:9.1f} ms")
print(f"mkfs.exfat + sfdisk --part-type by hand    {tools*1000:9.1f} ms")
ratio = verb / tools
print(f"stand-in / by hand                         {ratio:9.2f}x   (target <= 1.2x: {'met' if ratio <= 1.2 else 'MISSED'})")
PY
