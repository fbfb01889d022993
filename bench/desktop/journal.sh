#!/usr/bin/env bash
# What a history of 100 000 runs costs the desktop program: the time to the first mapped window
# and the CPU used until then, started in turns with no journal and with that journal; then the
# CPU the Statistics page's first visit takes, all threads, the journal's included.
#
#   bench/desktop/journal.sh [BUILD_DIR] [RUNS]     (RUNS default 15)
set -euo pipefail

runs=${2:-15}
. "$(dirname "$0")/programs.sh"

work=$(mktemp -d)
cleanup() {
    kill $xvfb 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

# The journal is made by the program itself: its first start imports tasks.json's done runs.
mkdir -p "$work/seed/data/Tamarune"
python3 - "$work/seed/data/Tamarune/tasks.json" <<'PY'
import datetime, json, sys
now = datetime.datetime.now().replace(microsecond=0)
tasks = [{"description": "Task number %d of an ordinary length" % (i % 400),
          "start_time": (now - datetime.timedelta(minutes=10 * i)).isoformat(),
          "time_spent": 1500000} for i in range(100000)]
json.dump({"tasks": tasks}, open(sys.argv[1], "w"))
PY
XDG_DATA_HOME="$work/seed/data" "$tamarune" --export-csv "$work/seed/all.csv"
echo "journal: $(($(wc -l <"$work/seed/all.csv") - 1)) runs" >&2

home() { # with_journal run
    rm -rf "$work/home"; mkdir -p "$work/home/data/Tamarune"
    [ "$1" = journal ] && cp "$work/seed/data/Tamarune/journal.db" "$work/home/data/Tamarune/"
    echo "$work/home"
}

start() { # with_journal run
    local h; h=$(home "$1" "$2")
    env HOME="$h" XDG_DATA_HOME="$h/data" XDG_CONFIG_HOME="$h/config" XDG_RUNTIME_DIR="$h" \
        USER="journal-$$-$2" "$probe" -1 0 true -- "$tamarune" 2>/dev/null | sed "s/^/$1 /"
}

# CPU of all threads in nanoseconds, from the scheduler's own accounting.
cpu_ns() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s }'
}

for i in $(seq "$runs"); do
    start none "$i"
    start journal "$i"
done | tee "$work/raw" | sed 's/^/  /' >&2

awk '
function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{ for (f = 2; f <= NF; f++) { split($f, kv, "="); values[$1, kv[1]] = values[$1, kv[1]] " " kv[2] } }
END {
    printf "%-10s %8s %8s %6s\n", "figure", "none", "journal", "ratio"
    split("mapped_ms cpu_ms", figures, " ")
    for (k = 1; k <= 2; k++) {
        a = median(values["none", figures[k]]); b = median(values["journal", figures[k]])
        printf "%-10s %8.0f %8.0f %6.3f\n", figures[k], a, b, b / a
    }
}' "$work/raw"

# The page's first visit: the CPU of the 3 s after a click on its tab, less that of the 3 s
# before it.
for i in $(seq 3); do
    h=$(home journal "$i")
    env HOME="$h" XDG_DATA_HOME="$h/data" XDG_CONFIG_HOME="$h/config" XDG_RUNTIME_DIR="$h" \
        USER="journal-$$-visit-$i" "$tamarune" >/dev/null 2>&1 &
    pid=$!
    window=$(xdotool search --sync --onlyvisible --pid "$pid" --name Tamarune | head -1)
    sleep 4
    before=$(cpu_ns "$pid"); sleep 3; idle=$(($(cpu_ns "$pid") - before))
    # A click on the fourth tab; without a window manager the keyboard has no window to go to.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    before=$(cpu_ns "$pid")
    xdotool mousemove $((X + 25)) $((Y + 175)) click 1
    sleep 3; visit=$(($(cpu_ns "$pid") - before))
    awk -v visit="$visit" -v idle="$idle" \
        'BEGIN { printf "visit_cpu_ms=%.1f idle_cpu_ms=%.1f first_visit_cpu_ms=%.1f\n", visit / 1e6, idle / 1e6, (visit - idle) / 1e6 }'
    kill "$pid"; wait "$pid" 2>/dev/null || true
done
