#!/usr/bin/env bash
# Measures Tamarune beside a bare Qt Quick Controls 2 window of the same size, in one sitting on
# an X server of its own: time to the first mapped window, memory after
# start, and CPU, wake-ups and frames over an idle stretch and over a running countdown (the bare
# window ticks a label once a second instead). Each figure is the median of RUNS starts, for
# Qt Quick's OpenGL renderer (Mesa's llvmpipe here) and its software renderer.
#
#   bench/desktop/measure.sh [BUILD_DIR] [RUNS]      (IDLE_SECONDS, RUN_SECONDS: default 30)
#
# Needs Xvfb and xdotool; tools/setup.sh bench builds the probe and the bare window.
set -euo pipefail

runs=${2:-3}
idle=${IDLE_SECONDS:-30}
run=${RUN_SECONDS:-30}
. "$(dirname "$0")/programs.sh"

work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
# No session bus and no window manager for either program: the same bare desktop for both.
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

# Clicks Start on Setup (the page's centre column, above the bottom margin), as a user does.
start_tamarune='xdotool windowfocus --sync $WINDOW mousemove --window $WINDOW 225 358 click 1'
start_bare='xdotool windowfocus --sync $WINDOW mousemove --window $WINDOW 200 210 click 1'

measure() { # program-name renderer
    local name=$1 renderer=$2 command start backend=$2
    # Tamarune draws with the software renderer unless told otherwise; "opengl" is its word for
    # Qt's default, which the bare window gets with no word at all.
    [ "$name" = tamarune ] && [ -z "$renderer" ] && backend=opengl
    for i in $(seq "$runs"); do
        rm -rf "$work/home"; mkdir -p "$work/home"
        if [ "$name" = tamarune ]; then command=$tamarune; start=$start_tamarune
        else command=$bare; start=$start_bare; fi
        env HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
            XDG_RUNTIME_DIR="$work/home" USER="bench-$$-$i" QT_QUICK_BACKEND="$backend" \
            "$probe" "$idle" "$run" "$start" -- "$command" 2>/dev/null | sed "s/^/$name $renderer /"
    done
}

{
    for renderer in "" software; do
        measure bare "$renderer"
        measure tamarune "$renderer"
    done
} | tee "$work/raw" | sed 's/^/  /' >&2

# Medians per program and renderer, then tamarune's ratio to the bare window.
awk '
function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{
    renderer = (NF == 11) ? $2 : "opengl"
    first = (NF == 11) ? 3 : 2
    key = $1 SUBSEP renderer
    for (f = first; f <= NF; f++) { split($f, kv, "="); values[key, kv[1]] = values[key, kv[1]] " " kv[2]; names[kv[1]] = 1; order[f - first] = kv[1] }
    keys[key] = 1
}
END {
    printf "%-22s %-9s", "program", "renderer"
    for (i = 0; i < 9; i++) printf " %12s", order[i]
    printf "\n"
    for (r = 0; r < 2; r++) {
        renderer = r ? "software" : "opengl"
        for (p = 0; p < 3; p++) {
            program = p == 0 ? "bare" : (p == 1 ? "tamarune" : "ratio")
            printf "%-22s %-9s", program, renderer
            for (i = 0; i < 9; i++) {
                if (p < 2) printf " %12s", median(values[program, renderer, order[i]])
                else {
                    b = median(values["bare", renderer, order[i]]); t = median(values["tamarune", renderer, order[i]])
                    printf " %12s", (b > 0 ? sprintf("%.2f", t / b) : "-")
                }
            }
            printf "\n"
        }
    }
}' "$work/raw"
