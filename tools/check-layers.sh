#!/usr/bin/env bash
# Checks that the program's layers depend on each other in one direction only: every #include of
# a project header in src/ and tools/, and every library a layer's CMakeLists.txt links, must be
# of the layer itself or of one it may use below. Prints each offence and exits 1 if there is one.
#   tools/check-layers.sh [root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# The order is written down once, in src/layers.txt: bottom to top, each layer with those it may
# use, all of them listed before it.
mapfile -t layers < <(grep -E '^[A-Za-z]+:' "$root/src/layers.txt" | tr -s ' ' | sed 's/: */:/')

declare -A allowed=()
# Each layer's library is named after it; hatchkit and tools hold programs only.
declare -A library=()
seen=" "
failures=0
fail() {
    echo "$1" >&2
    failures=$((failures + 1))
}

for entry in "${layers[@]}"; do
    layer=${entry%%:*}
    uses=${entry#*:}
    for used in $uses; do
        [[ $seen == *" $used "* ]] || fail "layer order: $layer uses $used, which is not below it"
    done
    allowed[$layer]=" $layer $uses "
    case $layer in
    hatchkit | tools) ;;
    *) library[$layer]=tamarune_${layer,,} ;;
    esac
    seen+="$layer "
done

layer_of() {
    local relative=${1#"$root"/}
    case $relative in
    tools/*) echo tools ;;
    src/*/*) relative=${relative#src/}; echo "${relative%%/*}" ;;
    src/*) echo App ;;
    esac
}

# Project headers are included by their folder ("Models/TaskModel.h") or, within a folder, by
# their bare name; an include that climbs out with ".." is never right.
while IFS= read -r -d '' file; do
    layer=$(layer_of "$file")
    [ -n "${allowed[$layer]:-}" ] || {
        fail "$file: folder $layer is not in src/layers.txt"
        continue
    }
    while IFS=: read -r line include; do
        include=${include#*\"}
        include=${include%%\"*}
        if [[ $include == *..* ]]; then
            fail "$file:$line: includes \"$include\" through .."
            continue
        fi
        [[ $include == */* ]] || continue
        target=${include%%/*}
        [ -n "${allowed[$target]:-}" ] || continue
        [[ ${allowed[$layer]} == *" $target "* ]] \
            || fail "$file:$line: $layer may not include \"$include\" (layer $target)"
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find "$root/src" "$root/tools" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

# The libraries each layer links: only its own layer's and those it may use (the build links those
# from src/layers.txt; this catches one added by hand).
for layer in "${!library[@]}"; do
    if [ "$layer" = App ]; then
        cmake_file=$root/src/CMakeLists.txt
    else
        cmake_file=$root/src/$layer/CMakeLists.txt
    fi
    [ -f "$cmake_file" ] || { fail "$cmake_file: missing"; continue; }
    links=$(tr '\n' ' ' < "$cmake_file" \
        | grep -o "target_link_libraries( *${library[$layer]} [^)]*)" || true)
    for linked in $(grep -o 'tamarune_[a-z]*' <<< "$links" | sort -u); do
        ok=0
        for used in ${allowed[$layer]}; do
            [ "${library[$used]:-}" = "$linked" ] && ok=1
        done
        [ $ok = 1 ] || fail "$cmake_file: ${library[$layer]} may not link $linked"
    done
done

if [ $failures -gt 0 ]; then
    echo "$failures dependencies against the layer order" >&2
    exit 1
fi
echo "Layers: every include and link follows the order"
