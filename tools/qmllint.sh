#!/usr/bin/env bash
# Runs Qt 5's qmllint over every QML document and script of the program and of its QML tests.
# qmllint 5.15 may print a warning and still exit 0, so any output at all counts as a finding.
# Prints the findings and exits 1 if there is one.
#   tools/qmllint.sh [root]
#
# Only the syntax check: 5.15's --check-unqualified cannot see the context properties the program
# publishes, nor QtQml's own types (Connections, Binding, ListModel), so it flags every document.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

if [[ -x /usr/lib/qt5/bin/qmllint ]]; then
    qmllint=/usr/lib/qt5/bin/qmllint
elif command -v qmllint >/dev/null; then
    qmllint=$(command -v qmllint)
else
    echo "qmllint not found: install qtdeclarative5-dev-tools" >&2
    exit 2
fi

mapfile -t files < <(find "$root/src/qml" "$root/tests/qml" -type f \( -name '*.qml' -o -name '*.js' \) | sort)
if [[ ${#files[@]} -eq 0 ]]; then
    echo "no QML files under $root/src/qml or $root/tests/qml" >&2
    exit 2
fi

failed=0
for file in "${files[@]}"; do
    status=0
    output=$("$qmllint" "$file" 2>&1) || status=$?
    if [[ $status -ne 0 || -n $output ]]; then
        echo "${file#"$root"/}: qmllint exited with $status"
        [[ -z $output ]] || printf '%s\n' "$output"
        failed=1
    fi
done
exit $failed
