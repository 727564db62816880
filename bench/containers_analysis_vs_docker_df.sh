#!/usr/bin/env bash
# Times the analysis of a Docker Engine holding 500 images, 200 containers
# and 200 volumes as the Containers & VMs page reads it, against
# `docker system df -v` on the same daemon in the same run. Target: at
# most 1.5x.
#
#   sudo bench/containers_analysis_vs_docker_df.sh [IMAGES] [CONTAINERS] [VOLUMES]
# Starts a dockerd of its own (root, Debian's docker.io) on a socket, data
# root and exec root in a temporary folder, without a network, and removes
# it all at the end. Builds the dev preset when the driver is missing.
# Needs hyperfine.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
images="${1:-500}"
containers="${2:-200}"
volumes="${3:-200}"
driver="$repo/build/dev/bench/containers_analysis_driver"
docker=/usr/bin/docker

[ "$(id -u)" -eq 0 ] || { echo "needs root to start dockerd" >&2; exit 1; }
if [ ! -x "$driver" ]; then
  (cd "$repo" && cmake --preset dev >/dev/null && cmake --build --preset dev -j3 --target containers_analysis_driver >/dev/null)
fi

folder="$(mktemp -d /tmp/dvk-bench-XXXXXX)"
socket="$folder/docker.sock"
pid=""
finish() {
  set +e  # every step of the clean-up runs, whatever the one before found
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  grep -F " $folder" /proc/self/mountinfo | awk '{print $5}' | sort -r | while read -r point; do
    umount -l "$point" 2>/dev/null
  done
  for cg in /sys/fs/cgroup/*/"dravik-$(basename "$folder")"; do
    [ -d "$cg" ] && find "$cg" -depth -type d -exec rmdir {} \; 2>/dev/null || true
  done
  rm -rf "$folder"
}
trap finish EXIT

# Its identity key in its folder too, not the system's /etc/docker.
printf '{"deprecated-key-path": "%s/key.json"}\n' "$folder" > "$folder/daemon.json"
dockerd --host "unix://$socket" --data-root "$folder/data" --exec-root "$folder/x" --pidfile "$folder/pid" \
  --config-file "$folder/daemon.json" --bridge=none --iptables=false --ip6tables=false --ip-masq=false \
  --cgroup-parent "/dravik-$(basename "$folder")" --log-level warn >"$folder/dockerd.log" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  curl -s --unix-socket "$socket" http://localhost/_ping 2>/dev/null | grep -q OK && break
  sleep 0.1
done
d() { "$docker" --host "unix://$socket" "$@"; }

# One small root file system per image, so that every import is an image of its own.
mkdir -p "$folder/roots"
seq 1 "$images" | xargs -P 8 -I{} sh -c '
  r="$1/roots/{}"; mkdir -p "$r"; echo {} > "$r/id"; tar -C "$r" -cf "$r.tar" . &&
  "$2" --host "unix://$3" import "$r.tar" "bench/image:{}" >/dev/null' _ "$folder" "$docker" "$socket"
seq 1 "$volumes" | xargs -P 8 -I{} "$docker" --host "unix://$socket" volume create "vol{}" >/dev/null
seq 1 "$containers" | xargs -P 8 -I{} sh -c '
  "$1" --host "unix://$2" create --network none --name "c{}" --volume "vol$(( ({} - 1) % $3 + 1 )):/data" \
    "bench/image:{}" /id >/dev/null' _ "$docker" "$socket" "$volumes"
echo "engine: $(d image ls --quiet | wc -l) images, $(d container ls --all --quiet | wc -l) containers, $(d volume ls --quiet | wc -l) volumes"

json="$folder/results.json"
hyperfine --warmup 2 --runs 10 --style none --export-json "$json" \
  -n analysis "'$driver' '$socket'" \
  -n "docker system df -v" "$docker --host unix://$socket system df -v > /dev/null" >/dev/null

python3 - "$json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
a, d = results["analysis"], results["docker system df -v"]
print(f"Dravik's analysis     {a['mean']*1000:8.1f} ms +- {a['stddev']*1000:.1f}")
print(f"docker system df -v   {d['mean']*1000:8.1f} ms +- {d['stddev']*1000:.1f}")
ratio = a["mean"] / d["mean"]
print(f"analysis / df -v      {ratio:8.2f}x   (target <= 1.5x: {'met' if ratio <= 1.5 else 'MISSED'})")
PY
