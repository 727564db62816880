#!/usr/bin/env bash
# On a Btrfs volume made for the purpose (a sparse image on a loop device of
# its own), times Dravik compressing a 1 GB tree of 8,192 files (text, machine
# code, already-compressed data; last changed an hour ago) against
# `btrfs filesystem defragment -r -czstd` of a copy of the same tree, each from
# a cold cache and each until the volume is committed; and the estimate of
# the tree against that run. Prints both figures beside compsize's totals.
# Exits 1 when the run takes more than 1.5 times defragment, or the estimate
# more than 0.5 times the run.
#
#   sudo bench/compression_run_vs_btrfs.sh [WORK_FOLDER]
# Builds the dev preset's driver when it is missing. Needs root, btrfs-progs
# and btrfs-compsize.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build/dev}"
driver="$build/bench/compression_btrfs_driver"
if [ ! -x "$driver" ]; then
  (cd "$here" && cmake --preset dev >/dev/null && cmake --build build/dev -j3 --target compression_btrfs_driver >/dev/null)
fi

work="${1:-$(mktemp -d /var/tmp/dravik-btrfs-bench.XXXXXX)}"
loop=""
cleanup() {
  mountpoint -q "$work/volume" && umount "$work/volume"
  [ -n "$loop" ] && losetup -d "$loop"
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/volume"
# Two trees of 1 GB, working copies, and the 1 GiB the space ledger keeps free.
truncate -s 6G "$work/image"
mkfs.btrfs -q -f "$work/image"
loop="$(losetup -f --show "$work/image")"
mount -t btrfs "$loop" "$work/volume"

python3 - "$work/volume/ours" "$driver" <<'PY'
import os, random, sys, time
root = sys.argv[1]
random.seed(142)
words = [w for w in open("/usr/share/dict/words").read().split()] if os.path.exists("/usr/share/dict/words") else \
    [f"word{i}" for i in range(5000)]
code = open(sys.argv[2], "rb").read()
assert len(code) > (1 << 20), "the driver is the machine code sampled"
def text(n):
    out = []
    size = 0
    while size < n:
        line = " ".join(random.choice(words) for _ in range(12)) + "\n"
        out.append(line)
        size += len(line)
    return "".join(out).encode()[:n]
corpus = text(1 << 20)
for folder in range(64):
    path = os.path.join(root, f"package{folder:02d}")
    os.makedirs(path)
    for n in range(128):
        kind = n % 8
        if kind < 5:     # source and documentation
            start = random.randrange(0, len(corpus) - 131072)
            data = corpus[start:start + 131072]
        elif kind < 7:   # machine code
            start = random.randrange(0, max(1, len(code) - 131072))
            data = (code[start:start + 131072] * 2)[:131072]
        else:            # archives and media
            data = os.urandom(131072)
        with open(os.path.join(path, f"file{n:03d}"), "wb") as f:
            f.write(data)
old = time.time() - 3600
for dirpath, _, names in os.walk(root):
    for name in names:
        os.utime(os.path.join(dirpath, name), (old, old))
PY
cp -a --reflink=never "$work/volume/ours" "$work/volume/theirs"
btrfs filesystem sync "$work/volume"

cold() { sync; echo 3 > /proc/sys/vm/drop_caches; }
seconds() { date +%s.%N; }

cold; start=$(seconds)
"$driver" estimate "$work/volume/ours" >"$work/estimate.txt"
estimate_end=$(seconds)

cold; run_start=$(seconds)
"$driver" compress "$work/volume/ours" >"$work/run.txt"
btrfs filesystem sync "$work/volume"
run_end=$(seconds)

cold; defrag_start=$(seconds)
btrfs filesystem defragment -r -czstd "$work/volume/theirs"
btrfs filesystem sync "$work/volume"
defrag_end=$(seconds)

compsize -b "$work/volume/ours" | grep TOTAL >"$work/ours.txt"
compsize -b "$work/volume/theirs" | grep TOTAL >"$work/theirs.txt"

python3 - "$start" "$estimate_end" "$run_start" "$run_end" "$defrag_start" "$defrag_end" "$work" <<'PY'
import sys
start, estimate_end, run_start, run_end, defrag_start, defrag_end = map(float, sys.argv[1:7])
work = sys.argv[7]
estimate, run, defrag = estimate_end - start, run_end - run_start, defrag_end - defrag_start
print(open(f"{work}/estimate.txt").read().strip())
print(open(f"{work}/run.txt").read().strip())
def totals(name):
    fields = open(f"{work}/{name}.txt").read().split()
    return int(fields[2]), int(fields[3])
ours, theirs = totals("ours"), totals("theirs")
print(f"compsize: ours {ours[0]} bytes on disk of {ours[1]}, defragment's {theirs[0]} of {theirs[1]}")
print(f"run {run:.2f} s   btrfs defragment -czstd {defrag:.2f} s   ratio {run / defrag:.2f} (target 1.50)")
print(f"estimate {estimate:.2f} s   run {run:.2f} s   ratio {estimate / run:.2f} (target 0.50)")
sys.exit(0 if run / defrag <= 1.5 and estimate / run <= 0.5 else 1)
PY
