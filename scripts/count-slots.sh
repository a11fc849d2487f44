#!/usr/bin/env bash
# Counts the std::function members the program's headers declare: every line
# of a header under Code/ that names std::function<, by room, the rooms below
# the controller apart. Used to follow the move from filled-in hook structs to
# interfaces; a genuine callback parameter counts too, so read the list.
#   scripts/count-slots.sh [-v]   (-v lists the headers with their counts)
set -euo pipefail
cd "$(dirname "$0")/.."
# count <grep option> <folder> [more grep options]
count() { { grep -r "$1" --include='*.h' -e 'std::function<' "${@:2}" || true; } | wc -l; }
for room in Code/*/; do
  room=${room%/}
  printf '%5d  %s\n' "$(count -h "$room")" "${room#Code/}"
done | sort -rn
total=$(count -h Code)
lower=$(count -h Code --exclude-dir=app)
headers=$(count -l Code --exclude-dir=app)
echo "all headers: $total; rooms below app: $lower in $headers headers"
if [ "${1:-}" = -v ]; then
  grep -rc --include='*.h' 'std::function<' Code | grep -v ':0$' | sort -t: -k2 -rn
fi
