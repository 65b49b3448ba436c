#!/usr/bin/env bash
# Renders flames of the table in flames/ with the field's reference renderer (flam3-render) and
# with ours, both at the flame's size and 50 samples per pixel, compares each pair with flame_compare and
# prints a table: Spearman rank correlation of luminance over the lit pixels, the mean hues and
# their difference, the lit shares. Exits 1 when any flame's correlation is under the threshold,
# its mean hue is further from the reference's than the hue tolerance, or it fails to render;
# 0 otherwise, and 77 (a skip for the test command) when flam3-render is not installed.
#
# usage: tests/reference/compare.sh [--all] [--self] [--threshold R] [--hue-tolerance D]
#                                   [--keep DIR] [--viewer PATH] [--compare PATH] [FLAME...]
#   (none)         the CI subset below
#   --all          every flame of the table
#   FLAME...       these flames (names in flames/ without .flam3, or paths)
#   --self         flam3-render against itself with another seed instead of ours: the
#                  agreement that sampling noise allows (no X server needed)
#   --threshold R  the lowest rank correlation that passes (default 0.9)
#   --hue-tolerance D  the largest difference of mean hues that passes, in degrees (default
#                  20; 180 turns the check off)
#   --keep DIR     keep the pictures in DIR (NAME.reference.png, NAME.ours.png)
#   --viewer, --compare  the programs (default build/emberlace and build/flame_compare)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# A subset that covers each rule once and stays within a minute or two.
ci_flames=(genome-swirl genome-julia genome-mix-symmetry3 final xaos rotate-zoom-center
  palette-index-hue three-red wide-picture)

usage() {
  awk '/^# usage:/ { on = 1 } on && !/^#/ { exit } on { sub(/^# ?/, ""); print }' "$0" >&2
  exit 2
}

all=0 self=0 threshold=0.9 hue_tolerance=20 keep="" viewer="$root/build/emberlace" compare="$root/build/flame_compare"
flames=()
arguments=("$@")
while [ $# -gt 0 ]; do
  case $1 in
    --all) all=1 ;;
    --self) self=1 ;;
    --threshold) threshold=${2:?--threshold needs a value}; shift ;;
    --hue-tolerance) hue_tolerance=${2:?--hue-tolerance needs a value}; shift ;;
    --keep) keep=${2:?--keep needs a folder}; shift ;;
    --viewer) viewer=${2:?--viewer needs a path}; shift ;;
    --compare) compare=${2:?--compare needs a path}; shift ;;
    -h | --help) usage ;;
    -*) echo "compare.sh: unknown option '$1'" >&2; usage ;;
    *) flames+=("$1") ;;
  esac
  shift
done
number='^[-+]?[0-9]*\.?[0-9]+$'
[[ $threshold =~ $number ]] || { echo "compare.sh: invalid threshold '$threshold'" >&2; exit 2; }
[[ $hue_tolerance =~ $number ]] ||
  { echo "compare.sh: invalid hue tolerance '$hue_tolerance'" >&2; exit 2; }

if ! command -v flam3-render >/dev/null; then
  echo "compare.sh: skipped: flam3-render is not installed (package flam3-utils)" >&2
  exit 77
fi
[ -x "$compare" ] || { echo "compare.sh: no flame_compare at '$compare' (build it)" >&2; exit 2; }
if [ "$self" = 0 ]; then
  [ -x "$viewer" ] || { echo "compare.sh: no viewer at '$viewer' (build it)" >&2; exit 2; }
  # Ours needs an X server: the test command's, or one of our own.
  if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "${arguments[@]}"
  fi
fi

if [ ${#flames[@]} -eq 0 ]; then
  if [ "$all" = 1 ]; then
    for file in "$here"/flames/*.flam3; do flames+=("$(basename "$file" .flam3)"); done
  else
    flames=("${ci_flames[@]}")
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "$keep" ]; then mkdir -p "$keep"; fi

# The reference renderer's picture of flame $1 into $2 with the random seed $3 (the flame
# files carry their size and quality; qs and ss keep them).
render_reference() {
  env in="$1" out="$2" format=png nthreads=2 isaac_seed="$3" qs=1 ss=1 verbose=0 \
    flam3-render >"$work/log" 2>&1 </dev/null
}
# Ours at the flame's own size, as the reference renderer draws it.
render_ours() {
  local size
  size=$(sed -n 's/.*<flame[^>]* size="\([0-9]*\) \([0-9]*\)".*/\1x\2/p' "$1" | head -n 1)
  "$viewer" --load "$1" --size "${size:-256x256}" --quality 50 --snapshot "$2" >"$work/log" 2>&1 </dev/null
}
# The value of figure $1 in the output of flame_compare in $work/figures.
figure() { sed -n "s/^$1: //p" "$work/figures"; }

if [ "$self" = 1 ]; then
  echo "flam3-render (ref) against itself with another seed (ours)"
  second="second seed"
else
  echo "flam3-render (ref) against ours"
  second=ours
fi
printf '%-26s %8s %8s %8s %8s %8s %8s  %s\n' flame rank "hue ref" "hue ours" "hue diff" \
  "lit ref" "lit ours" verdict
correlations=()
failures=0
for name in "${flames[@]}"; do
  file=$name
  [ -f "$file" ] || file="$here/flames/$name.flam3"
  name=$(basename "$name" .flam3)
  if [ ! -f "$file" ]; then
    printf '%-26s no such flame\n' "$name"
    failures=$((failures + 1))
    continue
  fi
  reference="$work/$name.reference.png" ours="$work/$name.ours.png"
  if ! render_reference "$file" "$reference" emberlace; then
    printf '%-26s reference failed: %s\n' "$name" "$(tail -1 "$work/log")"
    failures=$((failures + 1))
    continue
  fi
  if [ "$self" = 1 ]; then
    status=0
    render_reference "$file" "$ours" emberlace-second || status=$?
  else
    status=0
    render_ours "$file" "$ours" || status=$?
  fi
  if [ "$status" != 0 ]; then
    printf '%-26s %s failed (%s): %s\n' "$name" "$second" "$status" \
      "$(grep -v '^GL_' "$work/log" | tail -1 | cut -c1-120)"
    failures=$((failures + 1))
    continue
  fi
  "$compare" "$reference" "$ours" >"$work/figures"
  if [ -n "$keep" ]; then cp "$reference" "$ours" "$keep/"; fi
  rank=$(figure rank_correlation) hue=$(figure hue_difference)
  verdict=""
  if [ "$rank" = none ] || awk -v r="$rank" -v t="$threshold" 'BEGIN { exit !(r < t) }'; then
    verdict="rank under $threshold"
  fi
  if [ "$hue" = none ] || awk -v d="$hue" -v t="$hue_tolerance" 'BEGIN { exit !(d > t) }'; then
    verdict="${verdict:+$verdict, }hue off by more than $hue_tolerance"
  fi
  printf '%-26s %8s %8s %8s %8s %8s %8s  %s\n' "$name" "$rank" "$(figure mean_hue_reference)" \
    "$(figure mean_hue_ours)" "$hue" "$(figure lit_reference)" "$(figure lit_ours)" \
    "${verdict:-ok}"
  correlations+=("$rank")
  if [ -n "$verdict" ]; then failures=$((failures + 1)); fi
done

# "none" ranks lowest.
median=none
if [ ${#correlations[@]} -gt 0 ]; then
  median=$(printf '%s\n' "${correlations[@]}" | sed 's/^none$/-2/' | sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2];
      else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
fi
echo "median rank correlation $median over ${#flames[@]} flames; $failures failed"
[ "$failures" = 0 ]
