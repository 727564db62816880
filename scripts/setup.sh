#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking Dravik need.
# Idempotent: only missing packages are installed, and the package lists are
# refreshed only when something is missing.
set -euo pipefail

packages=(
  # toolchain and build
  g++ cmake ninja-build ccache pkg-config lld
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev hyperfine python3
  # instruction counts beside the timings on a shared machine (bench/*.sh --instructions)
  valgrind
  # the speed test's reference (benchmarks only)
  fio
  # the codec benchmark's reference (benchmarks only)
  zlib1g-dev
  # libraries
  nlohmann-json3-dev libfmt-dev libicu-dev libssl-dev libblkid-dev libplist-dev libsystemd-dev libcurl4-openssl-dev
  # access-control lists of the compressed file store's metadata copy
  libacl1-dev
  # the X11 system tray's colours, which the tray icon follows
  libxcb1-dev
  # real programs the tests drive (trash-cli; chattr, flock, unshare) and
  # the peers the benchmarks time Dravik against
  trash-cli e2fsprogs util-linux gdu ncdu lsof
  # a third login shell beside bash and dash for the agent clients' command lines
  zsh
  # partition-table tools that make and check the disk images of the resizer's tests
  gdisk fdisk
  # the file systems of the loop-device disks that stand in for diskutil's tests
  exfatprogs dosfstools
  # the exFAT driver the resizer's tests write files through and the partition verbs mount with
  exfat-fuse
  # turns the recorded diskutil property lists into their binary form
  libplist-utils
  # an HTTP client for engine sockets, and the userland of the registry helper's image
  curl busybox
  # a real registry that serves, deletes from and garbage-collects registry volumes in the tests
  docker-registry
  # real container engines the tests start on sockets of their own (never as a system service):
  # Docker Engine with its containerd, and Podman's Docker-compatible service
  docker.io podman
  # the JSON reader the engine-answer decoding is timed against
  jq
  # loads the machine for scripts/stress-tests.sh (developers only)
  stress-ng
  # an independent reader of the codec's streams, through a disk image
  7zip
  # in-place compression on Btrfs: the file system its tests make on loop
  # devices, the reference measure of compressed extents, and the encoder
  # the estimate samples with
  btrfs-progs btrfs-compsize libzstd-dev
  # the user interface: Qt, its fonts and symbols, and the session bus its tests start
  qt6-base-dev qt6-svg-dev fonts-inter fonts-material-design-icons-iconfont adwaita-icon-theme
  dbus xvfb
  # the desktop the tray test runs the application in: a window manager, a
  # tray host, the program that clicks and types there and the one that asks
  # the window manager to close a window
  openbox trayer xdotool wmctrl
  # checks the autostart entry the login item writes, and the installed desktop entry
  desktop-file-utils
  # Qt's Wayland platform: without it a Wayland session runs Dravik through XWayland
  qt6-wayland
  # the Debian package: its library dependencies (dpkg-shlibdeps), the checks of
  # the package and its metadata, and the headless compositor its test maps the
  # installed window on
  dpkg-dev lintian appstream weston
  # a screen reader's way in, through which those tests press the installed
  # program's buttons: the accessibility bus and Python's bindings to it
  at-spi2-core gir1.2-atspi-2.0 python3-gi
)

# Cargo builds a real project in the tests; one installed by rustup will do.
if ! command -v cargo >/dev/null 2>&1; then
  packages+=(cargo)
fi

# Node and npm for the MCP client tests, only when the commands are missing:
# a Node from elsewhere may bring its own npm, which Debian's would conflict with.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

# The official MCP client the server's tests drive it with, pinned by the
# lock file; installed again when the lock is newer than what is installed.
install_mcp_client() {
  local folder
  folder="$(cd "$(dirname "$0")/.." && pwd)/tests/agent/mcp_client"
  if [ ! -d "$folder/node_modules" ] || [ "$folder/package-lock.json" -nt "$folder/node_modules" ]; then
    echo "setup: installing the MCP client for the tests" >&2
    (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error >&2 && touch node_modules)
  fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  install_mcp_client
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "setup: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
install_mcp_client
