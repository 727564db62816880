#!/usr/bin/env bash
# Times building, writing and verifying a grow plan for a 32 GiB exFAT
# volume formatted with 4 KiB clusters (about 8.4 million clusters) against
# `fsck.exfat -n` of the same volume, one run each with hyperfine.
# Target: at most 3x. Also prints the plan's peak memory per cluster.
#
#   bench/exfat_plan_vs_fsck.sh
# Builds the dev preset when the driver is missing. Needs about 100 MiB of
# real disk space (the images are sparse) and a file system that can insert
# a hole at the front of a file (ext4, xfs).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
driver="$repo/build/dev/bench/bench_exfat_plan"

if [ ! -x "$driver" ]; then
  (cd "$repo" && cmake --preset dev >/dev/null && cmake --build build/dev -j3 --target bench_exfat_plan >/dev/null)
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
image="$work/disk.img"

# The volume alone first, for fsck.
truncate -s 32G "$image"
mkfs.exfat -c 4K -L Photos "$image" >/dev/null
hyperfine --runs 1 --export-json "$work/fsck.json" "fsck.exfat -n $image" >/dev/null

# Then 64 MiB of free space in front and a GUID table around it.
fallocate --insert-range --offset 0 --length 64M "$image"
truncate -s +1M "$image"
sgdisk -n1:131072:+32G -t1:0700 "$image" >/dev/null
hyperfine --runs 1 --export-json "$work/plan.json" "$driver $image" >/dev/null
summary="$("$driver" "$image")"

python3 - "$work/fsck.json" "$work/plan.json" "$summary" <<'PY'
import json, sys
fsck = json.load(open(sys.argv[1]))["results"][0]["mean"]
plan = json.load(open(sys.argv[2]))["results"][0]["mean"]
_, old, _, new, _, peak = sys.argv[3].split()
print(f"fsck.exfat -n (32 GiB, 4 KiB clusters)      {fsck*1000:9.1f} ms")
print(f"grow plan: build, write, verify            {plan*1000:9.1f} ms   ({old} -> {new} clusters)")
print(f"peak memory per cluster                    {int(peak)*1024/int(new):9.2f} bytes")
ratio = plan / fsck
print(f"plan / fsck                                {ratio:9.2f}x   (target <= 3x: {'met' if ratio <= 3 else 'MISSED'})")
PY
