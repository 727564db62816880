#!/usr/bin/env bash
# Times building, writing and verifying a grow plan for a 32 GiB exFAT
# volume formatted with 4 KiB clusters (about 8.4 million clusters) against
# `fsck.exfat -n` of the same volume, one run each with hyperfine.
# Target: at most 3x. Also prints the plan's peak memory per cluster.
#
# The target is judged with the volume's FAT in use (one file chained through every
# free cluster, tables written by the driver's --fill, data never written):
# fsck skips the FAT of an empty volume, the plan never can, so timing
# fsck on an empty one compares reading 1 MiB with reading 32 MiB (printed too).
#
#   bench/exfat_plan_vs_fsck.sh
# Builds the dev preset when the driver is missing. Needs about 200 MiB of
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

# Wraps the volume image $1 in 64 MiB of free space and a GUID table.
wrap() {
  fallocate --insert-range --offset 0 --length 64M "$1"
  truncate -s +1M "$1"
  sgdisk -n1:131072:+32G -t1:0700 "$1" >/dev/null
}

# The volume alone first, for fsck: empty, then with its FAT in use.
empty="$work/empty.img"
image="$work/disk.img"
truncate -s 32G "$empty"
mkfs.exfat -c 4K -L Photos "$empty" >/dev/null
cp --sparse=always "$empty" "$image"
"$driver" --fill "$image" >/dev/null
fsck.exfat -n "$image" | grep -q "clean. directories 1, files 1" || { echo "the filled volume isn't clean" >&2; exit 1; }
hyperfine --runs 1 --export-json "$work/fsck-empty.json" "fsck.exfat -n $empty" >/dev/null
hyperfine --runs 1 --export-json "$work/fsck.json" "fsck.exfat -n $image" >/dev/null

wrap "$empty"
wrap "$image"
hyperfine --runs 1 --export-json "$work/plan-empty.json" "$driver $empty" >/dev/null
hyperfine --runs 1 --export-json "$work/plan.json" "$driver $image" >/dev/null
summary="$("$driver" "$image")"

python3 - "$work" "$summary" <<'PY'
import json, sys
def mean(name):
    return json.load(open(f"{sys.argv[1]}/{name}.json"))["results"][0]["mean"]
_, old, _, new, _, peak = sys.argv[2].split()
print(f"empty volume (fsck skips its FAT):")
print(f"  fsck.exfat -n                            {mean('fsck-empty')*1000:9.1f} ms")
print(f"  grow plan: build, write, verify          {mean('plan-empty')*1000:9.1f} ms   ({mean('plan-empty')/mean('fsck-empty'):.2f}x)")
print(f"FAT in use (one file chained through every cluster):")
print(f"  fsck.exfat -n                            {mean('fsck')*1000:9.1f} ms")
print(f"  grow plan: build, write, verify          {mean('plan')*1000:9.1f} ms   ({old} -> {new} clusters)")
print(f"  peak memory per cluster                  {int(peak)*1024/int(new):9.2f} bytes")
ratio = mean('plan') / mean('fsck')
print(f"plan / fsck, FAT in use                    {ratio:9.2f}x   (target <= 3x: {'met' if ratio <= 3 else 'MISSED'})")
PY
