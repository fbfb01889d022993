#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine for Tamarune, builds it, and then starts it or tests it.
#   tools/setup.sh run    install the build dependencies, build, start Tamarune
#   tools/setup.sh test   install the build dependencies, build (the benchmarks too), run every test
#   tools/setup.sh bench  install the build dependencies, build and run the benchmarks
# Extra arguments after "run" go to the program (for example --portable or --in-memory).
set -euo pipefail

mode=${1:-}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAMARUNE_BUILD_DIR:-$root/build}

case "$mode" in
    run | test | bench) ;;
    *)
        echo "usage: $0 run|test|bench [program arguments]" >&2
        exit 2
        ;;
esac

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo=sudo
fi

packages=(
    cmake ninja-build g++ pkg-config
    qtbase5-dev qtdeclarative5-dev qtdeclarative5-dev-tools qtquickcontrols2-5-dev libqt5svg5-dev
    libqt5svg5 qml-module-qtquick2 qml-module-qtquick-controls2 qml-module-qtquick-templates2
    qml-module-qtquick-layouts qml-module-qtquick-window2 qml-module-qtgraphicaleffects
    qml-module-qtqml-models2 qml-module-qttest
    fonts-roboto-unhinted libsodium-dev libarchive-dev libqt5sql5-sqlite
    libwayland-dev wayland-protocols qtbase5-private-dev qtwayland5
    libcanberra-dev sound-theme-freedesktop
)
if [ "$mode" = test ]; then
    packages+=(xvfb xauth libgl1-mesa-dri xdotool x11-utils dbus dbus-x11 trayer openbox util-linux
        desktop-file-utils appstream dunst pulseaudio pulseaudio-utils sox
        lldb-14 llvm-14 binutils clang-tidy
        weston mutter)
fi
# The tests build the benchmarks too, without running them, so a change cannot break them unseen.
if [ "$mode" = bench ] || [ "$mode" = test ]; then
    packages+=(libbenchmark-dev libxcb-damage0-dev xvfb xauth libgl1-mesa-dri xdotool)
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
        || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

bench_flag=ON
[ "$mode" = run ] && bench_flag=OFF
cmake -S "$root" -B "$build" -G Ninja -DTAMARUNE_BUILD_BENCH=$bench_flag ${TAMARUNE_CMAKE_ARGS:-}
cmake --build "$build" --parallel "$(nproc)"

case "$mode" in
    run) exec "$build/src/tamarune" "$@" ;;
    test) ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" ;;
    bench) "$build/bench/tamarune_bench" "$@" && "$build/bench/tamarune_bench_logging" "$@" &&
        "$build/bench/tamarune_bench_journal" "$@" ;;
esac
