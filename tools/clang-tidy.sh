#!/usr/bin/env bash
# Runs clang-tidy, with the checks of the repository's .clang-tidy, over the sources of src/ and
# tools/ as a build folder compiles them; any warning fails it.
#   tools/clang-tidy.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "$build/compile_commands.json not found: configure the build first" >&2
    exit 2
fi
tidy=$(command -v run-clang-tidy || command -v run-clang-tidy-14 || true)
if [ -z "$tidy" ]; then
    echo "run-clang-tidy not found: install clang-tidy" >&2
    exit 2
fi
# The sources are compiled with the generated files (moc, resources) in place.
cmake --build "$build" --parallel "$(nproc)" > /dev/null
set +e
"$tidy" -p "$build" -j "$(nproc)" -quiet "^$root/(src|tools)/.*\.cpp$" 2>&1 \
    | grep -v -E '^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter=|^Use -system-headers'
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] && echo "clang-tidy: no warnings in src/ and tools/"
exit "$status"
