# Animations: a keyframe loop rendered in one run gives the same frames, byte for byte, as
# the same loop rendered in two ranges by separate processes and as the farm script on two
# "hosts" that are this machine; each frame's PNG carries its scene (opening it renders the
# frame again); the farm renders a frame that failed once more and names a frame that fails
# twice; the video holds every frame.
source "$(dirname "$0")/common.bash"

keyframes=$(realpath tests/fixtures/flames/keyframes.flame)
farm=$(realpath scripts/render-farm)
frames=6
scene=(--load "$keyframes" --animate "$frames" --size 64x64 --quality 4 64 64)

animate() {  # folder, options...
  local folder=$1
  shift
  "$binary" "$@" --out "$work/$folder/f%02d.png" >"$work/out" 2>"$work/err" </dev/null ||
    fail "--animate $* exited $?"
}
same_frames() {  # folder folder
  local k
  for ((k = 0; k < frames; k++)); do
    cmp -s "$work/$1/f0$k.png" "$work/$2/f0$k.png" || fail "frame $k of $2 differs from $1"
  done
}

animate one "${scene[@]}"
grep -q "the keyframes at times 1 and 2 have 2 and 3 transforms" "$work/err" ||
  fail "no word on the keyframes' different transform counts"
[ "$(ls "$work/one" | wc -l)" = "$frames" ] || fail "$(ls "$work/one" | wc -l) files, not $frames"
cmp -s "$work/one/f00.png" "$work/one/f02.png" && fail "the keyframes do not move"
animate two "${scene[@]}" --frame-range 3-5
animate two "${scene[@]}" --frame-range 0-2
same_frames one two

# The frame's scene, opened, is that frame.
animate again --load "$work/one/f04.png" --animate 1 --size 64x64 --quality 4
cmp -s "$work/one/f04.png" "$work/again/f00.png" || fail "frame 4's scene renders another picture"

# Two "hosts" that are this machine (":" is GNU parallel's name for it), one slot each.
printf '1/:\n1/:\n' >"$work/hosts"
"$farm" --hosts "$work/hosts" --program "$binary" -- "${scene[@]}" --out "$work/farm/f%02d.png" \
  >"$work/out" 2>"$work/err" || fail "render-farm exited $?"
same_frames one farm
grep -q "retried: none; failed: none" "$work/out" || fail "farm summary: $(cat "$work/out")"

# The farm refuses what no job could do, before any job runs, with one line and status 2.
mkdir -p "$work/a-dir.mp4"
while IFS='|' read -r arguments expected; do
  status=0
  # shellcheck disable=SC2086
  timeout 60 "$farm" --program "$binary" $arguments >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 2 ] || fail "farm '$arguments' exited $status, not 2"
  [ "$(wc -l <"$work/err")" = 1 ] || fail "farm '$arguments' printed: $(cat "$work/err")"
  grep -qF -- "$expected" "$work/err" || fail "farm '$arguments': $(cat "$work/err")"
  [ ! -e "$work/refused" ] || fail "farm '$arguments' made its frames folder"
done <<CASES
-- --animate 3 --out $work/refused/f%d.png --size 64x64 -- 64 64|'--' may not stand
--jobs 2305843009213693952 -- --animate 3 --out $work/refused/f%d.png|--jobs '2305843009213693952'
--hosts /dev/null -- --animate 3 --out $work/refused/f%d.png|names no host
-- --animate 3 --out $work/refused/f%d.png --variation yin_yang|option '--variation'
-- --animate 3 --out $work/refused/f%d.png --video $work/a-dir.mp4|is a directory
CASES

# A percent sign in the frames' folder is written "%%" in the pattern.
mkdir -p "$work/50%"
"$farm" --jobs 2 --program "$binary" -- "${scene[@]}" --out "$work/50%%/f%02d.png" \
  >"$work/out" 2>"$work/err" || fail "a farm into '50%' exited $?: $(cat "$work/err")"
same_frames one 50%

# A job program that fails on frame 3 the first time, and on frame 5 always.
cat >"$work/flaky" <<SCRIPT
#!/usr/bin/env bash
range=\${@: -1}
covers() { [ "\${range%-*}" -le \$1 ] && [ "\${range#*-}" -ge \$1 ]; }
if covers 3 && [ ! -e "$work/failed-once" ]; then touch "$work/failed-once"; exit 1; fi
if covers 5; then exit 1; fi
exec "$binary" "\$@"
SCRIPT
chmod +x "$work/flaky"
status=0
"$farm" --jobs 2 --chunk 2 --program "$work/flaky" -- "${scene[@]}" \
  --out "$work/flaky-frames/f%02d.png" >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 1 ] || fail "a farm with a failing frame exited $status"
grep -q "retried: 2 3 4 5; failed: 5$" "$work/out" || fail "flaky summary: $(cat "$work/out")"
cmp -s "$work/one/f03.png" "$work/flaky-frames/f03.png" || fail "the retried frame 3 differs"
[ ! -e "$work/flaky-frames/f05.png" ] || fail "a frame that failed was written"
[ -z "$(ls -A "$work/flaky-frames" | grep -v '^f0[0-4].png$')" ] || fail "leftovers in the folder"

if command -v ffmpeg >/dev/null; then
  "$binary" "${scene[@]}" --video "$work/loop.webm" >"$work/out" 2>"$work/err" </dev/null ||
    fail "--video exited $?"
  count=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries \
    stream=nb_read_frames -of csv=p=0 "$work/loop.webm")
  [ "$count" = "$frames" ] || fail "the video holds $count frames, not $frames"
  [ -z "$(ls -A "$work" | grep '^\.')" ] || fail "a temporary file was left: $(ls -A "$work")"
fi
echo "animation: ok"
