#!/usr/bin/env bash
# Runs the speed test's standard configuration in a folder, then fio with the
# same transfers (direct I/O, psync, depth 1): an 8 MiB sequential write that
# ends with a flush and an 8 MiB sequential read of 4 s each, 4 KiB random
# reads and writes of 3 s each, on a file of the test's size. Prints our
# figures over fio's, the best of three runs each; each ratio should lie
# within 0.8-1.25.
# As root it also runs the random reads on a 1 GiB file in a private tmpfs,
# where the per-transfer cost shows (the draws, clock reads and the
# cancellation check): at least 0.8x fio's randread IOPS.
#
#   bench/speedtest_vs_fio.sh <folder> [build dir, default build/dev]
# Builds the driver with the dev preset when it is missing. Needs fio.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
folder="${1:?usage: speedtest_vs_fio.sh <folder> [build dir]}"
build="${2:-$repo/build/dev}"
driver="$build/bench/bench_speedtest"

command -v fio >/dev/null || { echo "speedtest_vs_fio: fio is missing (scripts/setup.sh installs it)" >&2; exit 1; }
if [ ! -x "$driver" ]; then
  (cd "$repo" && cmake --preset dev >/dev/null && cmake --build "$build" -j2 --target bench_speedtest >/dev/null)
fi
folder="$(cd "$folder" && pwd)"
work="$(mktemp -d "$folder/speedtest-fio.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# fio's bandwidth in bytes per second for one job; extra arguments follow.
fio_bw() {
  local direction="$1"; shift
  fio --output-format=json --name=job --ioengine=psync --iodepth=1 --time_based "$@" |
    python3 -c "import json,sys; print(json.load(sys.stdin)['jobs'][0]['$direction']['bw_bytes'])"
}

ratio_line() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys
name, ours, theirs = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
r = ours / theirs if theirs else float("inf")
verdict = "ok" if 0.8 <= r <= 1.25 else "OUT OF RANGE"
print(f"{name:<16} {ours/1e6:>10.1f} MB/s {theirs/1e6:>10.1f} MB/s {r:>6.2f}x  {verdict}")
PY
}

# The best of three runs each: the machine may be shared.
best() { python3 -c "import sys; print(max(float(x) for x in sys.argv[1:]))" "$@"; }
all_sw=() all_sr=() all_rr=() all_rw=() fio_sws=() fio_srs=() fio_rrs=() fio_rws=()
file="$work/fio.test"
for _ in 1 2 3; do
  read -r size sw sr rr rw < <("$driver" "$work")
  all_sw+=("$sw") all_sr+=("$sr") all_rr+=("$rr") all_rw+=("$rw")
  rm -f "$file"
  # Like the test's file, fio's grows as it is written: no preallocation.
  fio_sws+=("$(fio_bw write --filename="$file" --size="$size" --bs=8M --rw=write --direct=1 --end_fsync=1 \
    --runtime=4 --fallocate=none)")
  fio_srs+=("$(fio_bw read --filename="$file" --size="$size" --bs=8M --rw=read --direct=1 --runtime=4)")
  fio_rrs+=("$(fio_bw read --filename="$file" --size="$size" --bs=4k --rw=randread --direct=1 --runtime=3)")
  fio_rws+=("$(fio_bw write --filename="$file" --size="$size" --bs=4k --rw=randwrite --direct=1 --end_fsync=1 \
    --runtime=3)")
  rm -f "$file"
done
ours_sw=$(best "${all_sw[@]}") ours_sr=$(best "${all_sr[@]}") ours_rr=$(best "${all_rr[@]}") ours_rw=$(best "${all_rw[@]}")
fio_sw=$(best "${fio_sws[@]}") fio_sr=$(best "${fio_srs[@]}") fio_rr=$(best "${fio_rrs[@]}") fio_rw=$(best "${fio_rws[@]}")

echo "speed test in $folder, file of $size bytes"
printf '%-16s %15s %15s %7s\n' phase "Dravik" "fio" ratio
ratio_line "sequential write" "$ours_sw" "$fio_sw"
ratio_line "sequential read" "$ours_sr" "$fio_sr"
ratio_line "random read" "$ours_rr" "$fio_rr"
ratio_line "random write" "$ours_rw" "$fio_rw"

if [ "$(id -u)" -eq 0 ]; then
  # A private tmpfs: memory speed, so the cost per transfer is what differs.
  unshare -m sh -c '
    set -e
    mount -t tmpfs -o size=2g dravik-bench "$1"
    read -r size a b rr c <<EOF2
$("$2" "$1" 1073741824)
EOF2
    direct=1
    fio --name=probe --filename="$1/probe" --size=4k --bs=4k --rw=read --direct=1 >/dev/null 2>&1 || direct=0
    rm -f "$1/probe"
    theirs=$(fio --output-format=json --name=job --ioengine=psync --iodepth=1 --time_based --runtime=3 \
      --filename="$1/fio.test" --size=1g --bs=4k --rw=randread --direct=$direct |
      python3 -c "import json,sys; print(json.load(sys.stdin)[\"jobs\"][0][\"read\"][\"bw_bytes\"])")
    python3 -c "
import sys
ours, theirs = float(sys.argv[1]), float(sys.argv[2])
r = ours / theirs
print(f\"tmpfs random read (1 GiB file, direct={sys.argv[3]}): {ours/4096:,.0f} IOPS vs fio {theirs/4096:,.0f} IOPS, {r:.2f}x  \" + (\"ok\" if r >= 0.8 else \"BELOW 0.8\"))
" "$rr" "$theirs" "$direct"
  ' sh "$work" "$driver"
else
  echo "tmpfs random read: skipped (needs root for a private tmpfs)"
fi
