# Animations given bad input end with one line that says what is wrong, status 2 for options
# and 1 for files, folders and a missing ffmpeg, and leave no frame nor frames folder behind
# (nor replace the scene they read); an animation ended
# by a signal leaves whole frames only, and no partial video or temporary file.
source "$(dirname "$0")/common.bash"

keyframes=$(realpath tests/fixtures/flames/keyframes.flame)
touch "$work/plain-file"
sed 's/time="2"/time="1"/' "$keyframes" >"$work/same-times.flame"
out="$work/frames/f%02d.png"
# A scene in a PNG whose name an --out pattern can give.
"$binary" --snapshot "$work/scene1.png" --frames 1 --window 32x32 16 16 >/dev/null 2>&1 </dev/null ||
  fail "no scene picture"

while IFS='|' read -r arguments expected_status expected; do
  status=0
  # shellcheck disable=SC2086
  env $arguments --size 32x32 16 16 >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" = "$expected_status" ] || fail "'$arguments' exited $status, not $expected_status"
  head -1 "$work/err" | grep -qF -- "$expected" ||
    fail "'$arguments': first line is not '$expected'"
  [ "$(grep -vc '^usage: ' "$work/err")" = 1 ] || fail "'$arguments' printed more than its line"
  [ ! -e "$work/frames" ] || fail "'$arguments' left: frames/ $(ls -A "$work/frames")"
done <<CASES
$binary --animate 0 --out $out|2|invalid value '0' for option '--animate'
$binary --animate 3 --out $work/frames/f.png|2|it has no integer field such as %04d
$binary --animate 3 --out $work/frames/f%d-%d.png|2|it has 2 integer fields; one is needed
$binary --animate 3 --out $out --frame-range 2-3|2|--frame-range 2-3 is outside the frames 0-2
$binary --animate 3 --out $out --frame-range 3-1|2|invalid value '3-1' for option '--frame-range'
$binary --animate 3 --video $work/loop.avi|2|invalid value '$work/loop.avi' for option '--video'
$binary --animate 3 --out $work/plain-file/f%02d.png|1|cannot write frames into '$work/plain-file'
$binary --animate 3 --out $out --to $work/none.flame|1|'$work/none.flame': No such file or directory
$binary --animate 3 --out $out --load $work/same-times.flame|1|flames 2 and 3 have the same time
$binary --animate 3 --out $out --load $keyframes --to $keyframes|1|holds 3 flames
PATH=/nonexistent $binary --animate 3 --video $work/loop.mp4|1|--video needs ffmpeg
PATH=/nonexistent $binary --animate 3 --out $out --video $work/loop.mp4|1|--video needs ffmpeg
$binary --animate 3 --out $work/scene%d.png --load $work/scene1.png|1|frame 1 of --out '$work/scene%d.png' would replace '$work/scene1.png'
CASES

# Ended by a signal while it writes frames and a video.
if command -v ffmpeg >/dev/null; then
  "$binary" --animate 500 --out "$out" --video "$work/frames/loop.mp4" --size 64x64 64 64 \
    >"$work/out" 2>"$work/err" </dev/null &
  viewer_pid=$!
  for _ in $(seq 600); do [ -e "$work/frames/f03.png" ] && break; sleep 0.05; done
  [ -e "$work/frames/f03.png" ] || fail "no frames appeared"
  kill -TERM "$viewer_pid"
  wait_viewer
  [ -z "$(ls -A "$work/frames" | grep -v '^f[0-9]*\.png$')" ] ||
    fail "an ended animation left: $(ls -A "$work/frames" | grep -v '^f[0-9]*\.png$')"
  for frame in "$work"/frames/f*.png; do
    identify "$frame" >/dev/null 2>&1 || fail "$(basename "$frame") is not a whole PNG"
  done
fi
echo "animation_bad_input: ok"
