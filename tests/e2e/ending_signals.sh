# Every signal that ends a run (INT, TERM, HUP, QUIT) ends it alike in every output mode: sent
# while an output is being written, it leaves no temporary file, no partial video and no
# encoder behind, only whole pictures, and the run ends as the signal ends it. The farm script
# stopped with Ctrl-C (SIGINT to its process group) stops: no retries, no video, status 130.
source "$(dirname "$0")/common.bash"

# NOTE: job control gives each background run default INT and QUIT (a script's background
# jobs start ignoring them) and a process group of its own.
set -m
ulimit -c 0

# Waits until a file matching the glob exists (the output has started); false if the run ends
# first.
wait_for_file() {  # glob, pid
  local attempt
  for attempt in $(seq 6000); do
    compgen -G "$1" >/dev/null && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.01
  done
  return 1
}

# mode|temporary that shows the output has started|options
while IFS='|' read -r mode started options; do
  for signal in INT TERM HUP QUIT; do
    what="$mode, SIG$signal"
    out_dir="$work/$mode-$signal"
    mkdir -p "$out_dir"
    # shellcheck disable=SC2086
    "$binary" ${options//@/$out_dir} 32 32 \
      >"$work/out" 2>"$work/err" </dev/null &
    viewer_pid=$!
    wait_for_file "$out_dir/$started" "$viewer_pid" || fail "$what: the output never started"
    kill -"$signal" "$viewer_pid"
    wait_viewer
    expected=$((128 + $(kill -l "$signal")))
    [ "$viewer_status" = "$expected" ] || fail "$what: exited $viewer_status, not $expected"
    left=$(ls -A "$out_dir" | grep -v '^\(f[0-9]*\|picture\)\.png$' || true)
    [ -z "$left" ] || fail "$what: left $left"
    for picture in "$out_dir"/*.png; do
      [ -e "$picture" ] || continue
      identify "$picture" >/dev/null 2>&1 || fail "$what: $(basename "$picture") is not whole"
    done
    pgrep -f "ffmpeg.*$out_dir" >/dev/null && fail "$what: ffmpeg is still running"
  done
done <<'CASES'
snapshot|picture.png.??????|--snapshot @/picture.png --frames 1 --size 3000x3000
frames|f*.png.??????|--animate 40 --out @/f%02d.png --size 1500x1500
video|.emberlace-video-*|--animate 400 --video @/loop.mp4 --size 64x64
CASES

# The farm, stopped while its first jobs run.
farm=$(realpath scripts/render-farm)
if command -v ffmpeg >/dev/null; then video=(--video "$work/farm.mp4"); else video=(); fi
"$farm" --jobs 2 --chunk 1 --program "$binary" -- "${video[@]}" --animate 200 --size 64x64 \
  --out "$work/farm/f%03d.png" 32 32 >"$work/out" 2>"$work/err" </dev/null &
farm_pid=$!
wait_for_file "$work/farm/.render-farm-*/f*.png" "$farm_pid" || fail "the farm made no frame"
kill -INT -- "-$farm_pid"
status=0
wait "$farm_pid" || status=$?
[ "$status" = 130 ] || fail "the farm exited $status after Ctrl-C, not 130"
grep -q "retried" "$work/out" && fail "the farm went on after Ctrl-C: $(cat "$work/out")"
[ ! -e "$work/farm.mp4" ] || fail "the farm made a video after Ctrl-C"
no_farm_jobs() { ! pgrep -f -- "--out $work/farm" >/dev/null; }
wait_for no_farm_jobs || fail "farm jobs are still running"
echo "ending signals: ok"
