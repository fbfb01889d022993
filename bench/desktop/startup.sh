#!/usr/bin/env bash
# Time from exec to the first mapped window, and the CPU time all threads used until then, for
# Tamarune beside the bare Qt Quick Controls 2 window, started in turns (bare, tamarune, bare,
# ...) so that a busy machine slows both alike. Prints every start, then the medians and their
# ratio, for each renderer.
#
#   bench/desktop/startup.sh [BUILD_DIR] [RUNS]     (RUNS default 15; SESSION_BUS=1 gives both
#                                                    programs a session bus of their own, as on
#                                                    a desktop)
set -euo pipefail

runs=${2:-15}
. "$(dirname "$0")/programs.sh"

work=$(mktemp -d)
bus=""
cleanup() {
    kill $xvfb 2>/dev/null || true
    [ -n "$bus" ] && kill "$bus" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
if [ "${SESSION_BUS:-0}" = 1 ]; then
    eval "$(dbus-launch --sh-syntax)"
    bus=$DBUS_SESSION_BUS_PID
fi

start() { # name renderer run
    local command=$bare backend=$2
    [ "$1" = tamarune ] && command=$tamarune
    # Tamarune draws with the software renderer unless told otherwise ("opengl" is Qt's default).
    [ "$1" = tamarune ] && [ -z "$2" ] && backend=opengl
    rm -rf "$work/home"; mkdir -p "$work/home"
    env HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
        XDG_RUNTIME_DIR="$work/home" USER="startup-$$-$3" QT_QUICK_BACKEND="$backend" \
        "$probe" -1 0 true -- "$command" 2>/dev/null | sed "s/^/$1 ${2:-opengl} /"
}

for renderer in "" software; do
    for i in $(seq "$runs"); do
        start bare "$renderer" "$i"
        start tamarune "$renderer" "$i"
    done
done | tee "$work/raw" | sed 's/^/  /' >&2

awk '
function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{ for (f = 3; f <= NF; f++) { split($f, kv, "="); values[$1, $2, kv[1]] = values[$1, $2, kv[1]] " " kv[2] } }
END {
    printf "%-9s %-9s %8s %11s %6s\n", "renderer", "figure", "bare", "tamarune", "ratio"
    for (r = 0; r < 2; r++) {
        renderer = r ? "software" : "opengl"
        for (k = 0; k < 2; k++) {
            figure = k ? "cpu_ms" : "mapped_ms"
            b = median(values["bare", renderer, figure]); t = median(values["tamarune", renderer, figure])
            printf "%-9s %-9s %8s %11s %6.2f\n", renderer, figure, b, t, (b > 0 ? t / b : 0)
        }
    }
}' "$work/raw"
