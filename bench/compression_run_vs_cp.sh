#!/usr/bin/env bash
# Times one compression run over 2,000 files of 100 KiB of text (20 folders
# of 100, last changed an hour ago) on the emulated store, with the walk's
# workers, against `cp -a` of the same tree on the same file system; warm,
# one run each; prints the ratio. Exits 1 above 4.
#
#   bench/compression_run_vs_cp.sh [WORK_FOLDER]
# Builds the dev preset's driver when it is missing.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build/dev}"
driver="$build/bench/compression_run_driver"
if [ ! -x "$driver" ]; then
  (cd "$here" && cmake --preset dev >/dev/null && cmake --build build/dev -j2 --target compression_run_driver >/dev/null)
fi

work="${1:-$(mktemp -d /var/tmp/dravik-compression-run.XXXXXX)}"
trap 'rm -rf "$work"' EXIT
python3 - "$work/source" <<'PY'
import os, sys, time
root = sys.argv[1]
line = lambda i: f"line {i % 331} of a text file worth compressing, with some words in it\n"
text = "".join(line(i) for i in range(4000)).encode()
for folder in range(20):
    path = os.path.join(root, f"folder{folder:02d}")
    os.makedirs(path)
    for n in range(100):
        data = (f"file {folder}/{n}\n".encode() + text)[:102400]
        with open(os.path.join(path, f"file{n:03d}.txt"), "wb") as f:
            f.write(data.ljust(102400, b"."))
old = time.time() - 3600
for dirpath, _, names in os.walk(root):
    for name in names:
        os.utime(os.path.join(dirpath, name), (old, old))
PY
cp -a "$work/source" "$work/warm" && rm -rf "$work/warm"  # warms the source

seconds() { date +%s.%N; }
start=$(seconds); cp -a "$work/source" "$work/copied"; cp_end=$(seconds)
"$driver" "$work/source" >"$work/driver.txt"; run_end=$(seconds)
python3 - "$start" "$cp_end" "$run_end" "$work/driver.txt" <<'PY'
import sys
start, cp_end, run_end = map(float, sys.argv[1:4])
cp, run = cp_end - start, run_end - cp_end
ratio = run / cp
print(open(sys.argv[4]).read().strip())
print(f"run {run*1000:.0f} ms   cp -a {cp*1000:.0f} ms   ratio {ratio:.2f} (target 4.00)")
sys.exit(0 if ratio <= 4.0 else 1)
PY
