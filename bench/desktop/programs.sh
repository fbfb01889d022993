# The programs both desktop measurements start, from the build folder given as $1 (default
# "build"); sourced by measure.sh and startup.sh.
build=$(cd "${1:-build}" && pwd)
probe=$build/bench/desktop/desktop_probe
bare=$build/bench/desktop/bare_window
tamarune=$build/src/tamarune
for program in "$probe" "$bare" "$tamarune"; do
    [ -x "$program" ] || { echo "missing $program: build with -DTAMARUNE_BUILD_BENCH=ON" >&2; exit 2; }
done
