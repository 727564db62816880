#!/usr/bin/env bash
# Times counting the blocks in use over the second half of a 4 TiB HFS+
# volume's allocation bitmap (64 MiB of a 128 MiB bitmap, 4 KiB blocks)
# against `dd bs=4M` reading the same bytes, with hyperfine, the file in the
# page cache for both. Target: at most 1.2x. Also runs the probe on a
# 1 TiB volume: its peak memory must not grow with the volume.
#
#   bench/hfs_probe_vs_dd.sh
# Builds the dev preset's driver when it is missing. The images are sparse:
# about 130 MiB of real disk space.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
driver="$repo/build/dev/bench/bench_hfs_probe"

if [ ! -x "$driver" ]; then
  (cd "$repo" && cmake --preset dev >/dev/null && cmake --build build/dev -j2 --target bench_hfs_probe >/dev/null)
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# make_volume <image> <volume bytes>: an HFS+ volume at 1 MiB on a sparse
# image, 4 KiB blocks, its bitmap in one extent from block 16, filled with a
# pattern. Prints the bitmap's byte offset on the image and its length.
make_volume() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
path, volume = sys.argv[1], int(sys.argv[2])
offset, block = 1 << 20, 4096
total = volume // block
bitmap = (total + 7) // 8
blocks = (bitmap + block - 1) // block
start = 16
with open(path, "wb") as f:
    f.truncate(offset + volume)
    header = bytearray(512)
    struct.pack_into(">H", header, 0, 0x482B)
    struct.pack_into(">II", header, 40, block, total)
    struct.pack_into(">I", header, 124, blocks)
    struct.pack_into(">II", header, 128, start, blocks)
    f.seek(offset + 1024)
    f.write(header)
    f.seek(offset + start * block)
    chunk = bytes((i * 37 + 11) & 0xFF for i in range(1 << 20))
    left = bitmap
    while left:
        n = min(left, len(chunk))
        f.write(chunk[:n])
        left -= n
print(offset + start * block, bitmap)
PY
}

big="$work/4t.img"
read -r bitmap_at bitmap_bytes < <(make_volume "$big" $((4 << 40)))
half_at=$((bitmap_at + bitmap_bytes / 2))
half_bytes=$((bitmap_bytes - bitmap_bytes / 2))

hyperfine --warmup 2 --runs 10 --export-json "$work/times.json" \
  -n probe "$driver $big $((1 << 20))" \
  -n dd "dd if=$big of=/dev/null bs=4M iflag=skip_bytes,count_bytes skip=$half_at count=$half_bytes status=none" \
  >/dev/null
read -r _ peak_big < <("$driver" "$big" $((1 << 20)))
rm -f "$big"

small="$work/1t.img"
make_volume "$small" $((1 << 40)) >/dev/null
read -r _ peak_small < <("$driver" "$small" $((1 << 20)))

python3 - "$work/times.json" "$half_bytes" "$peak_small" "$peak_big" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
half, small, big = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
probe, dd = results["probe"], results["dd"]
print(f"dd bs=4M over {half >> 20} MiB of bitmap          {dd*1000:9.1f} ms")
print(f"blocksInUse over the same bytes           {probe*1000:9.1f} ms")
ratio = probe / dd
print(f"probe / dd                                {ratio:9.2f}x   (target <= 1.2x: {'met' if ratio <= 1.2 else 'MISSED'})")
print(f"peak memory, 1 TiB / 4 TiB volume         {small} KiB / {big} KiB")
PY
