# Shared by the end-to-end scripts: runs under the X server the test command started (or
# starts one), keeps a scratch folder, starts the viewer in the background and looks at its
# window. Usage: source it from a script run as `bash script.sh path/to/emberlace`.
set -euo pipefail

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$@"
fi

binary=$(realpath "$1")
work=$(mktemp -d)
# The tests choose their media themselves.
unset EMBERLACE_MEDIA
viewer_pid=""
# NOTE: waits until a viewer it stops is gone, and its window with it: a sanitized viewer takes
# seconds to die, and a later test on the same X server would find its window, whose
# screenshot then waits forever while holding the server.
cleanup() {
  if [ -n "$viewer_pid" ] && kill -0 "$viewer_pid" 2>/dev/null; then
    kill "$viewer_pid"
    for _ in $(seq 100); do kill -0 "$viewer_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$viewer_pid" 2>/dev/null && kill -KILL "$viewer_pid"
    wait "$viewer_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/out "$work"/err; do [ -f "$f" ] && { echo "--- $f" >&2; tail -5 "$f" | cut -c1-200 >&2; }; done
  exit 1
}

# NOTE: the viewer also looks for its media beside its own directory: in the source tree above a
# build directory and in an installed share/emberlace. A test of media that cannot be found runs
# a copy of the binary that has neither.
isolate_binary() {
  mkdir -p "$work/isolated/bin"
  cp "$binary" "$work/isolated/bin/emberlace"
  binary="$work/isolated/bin/emberlace"
}

# Starts the viewer with the given arguments; sets viewer_pid and window. Refinement is off
# (--refine-limit 0) so that a picture stands still once drawn; a later --refine-limit wins.
start_viewer() {
  "$binary" --refine-limit 0 "$@" >"$work/out" 2>"$work/err" </dev/null &
  viewer_pid=$!
  # NOTE: freeglut sets no _NET_WM_PID, and xdotool then lets any window pass --pid; tests
  # that share one X server stay apart because each one's cleanup waits for its viewer's end.
  window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$viewer_pid" \
    --name '^Emberlace' | head -1) ||
    fail "no Emberlace window appeared"
  # NOTE: the window manager-less server places it at (-1, -1), which clips a row and a column
  # off every screenshot; at (0, 0) screenshots are the whole 1024x1024 picture.
  xdotool windowmove --sync "$window" 0 0
  xdotool mousemove --window "$window" 600 900 windowfocus "$window"
  # NOTE: until the first frame is drawn the window is black, and two black screenshots would
  # pass for a settled picture; every start draws the slider panel, so wait for any light.
  wait_for_light
}

# Waits up to a minute for the window to show anything but black (a frame was drawn).
wait_for_light() {
  local attempt
  for attempt in $(seq 240); do
    shot "$work/first_frame"
    [ "$(convert "$work/first_frame" -format '%[fx:maxima>0]' info:)" = 1 ] && return 0
    sleep 0.25
  done
  fail "the viewer drew no frame in a minute"
}

# Waits a few seconds for the viewer to end; its exit status goes into viewer_status.
wait_viewer() {
  viewer_status=0
  # NOTE: a sanitized viewer on a loaded machine takes seconds to end.
  for _ in $(seq 300); do kill -0 "$viewer_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$viewer_pid" 2>/dev/null && fail "the viewer did not end in 30 s"
  wait "$viewer_pid" || viewer_status=$?
  viewer_pid=""
}

# Screenshot of the window as a PPM into $1 (the measures below read it).
# HACK: under load, `import` now and then never returns (it and the viewer wait on each other
# at the X server); a screenshot that takes longer than 20 s is abandoned and taken again.
shot() {
  local try
  for try in 1 2 3; do
    timeout 20 import -window "$window" -depth 8 "ppm:$1" && return 0
  done
  return 1
}

# Takes screenshots until two in a row are the same (the picture stands still); into $1.
settle() {
  shot "$work/settle_a"
  for _ in $(seq 40); do
    sleep 0.25
    shot "$work/settle_b"
    if cmp -s "$work/settle_a" "$work/settle_b"; then mv "$work/settle_b" "$1"; return 0; fi
    mv "$work/settle_b" "$work/settle_a"
  done
  fail "the picture never stood still"
}

press() { xdotool key --delay 50 "$@"; }

# Waits up to a minute for the command to succeed (a loaded machine and a sanitized viewer
# take seconds for one key); false when it never does.
wait_for() {
  local attempt
  for attempt in $(seq 600); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Presses keys, then waits for the picture to change from the screenshot $1 and to stand
# still; the new picture goes into $2.
press_and_settle() {
  local before=$1 after=$2
  shift 2
  press "$@"
  for _ in $(seq 200); do
    shot "$work/changed"
    if ! cmp -s "$before" "$work/changed"; then settle "$after"; return 0; fi
    sleep 0.1
  done
  fail "the picture did not change after the keys: $*"
}

# Measures of a picture (ImageMagick). A file name may carry a region: "a.ppm[512x1024+512+0]".
# Pixels whose brightest channel is above $2 percent (6 by default).
lit_pixels() {
  convert "$1" -separate -evaluate-sequence max -threshold "${2:-6}%" \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}
# Pixels with a clear hue (chroma above 8 percent); white and greys do not count.
coloured_pixels() {
  convert "$1" -colorspace HCL -channel G -separate +channel -threshold 8% \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}
# Pixels whose green or blue is above 6 percent.
green_or_blue_pixels() {
  convert "$1" -channel GB -separate +channel -evaluate-sequence max -threshold 6% \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}
# Mean of all channels, 0 to 1.
mean_level() { convert "$1" -format '%[fx:mean]' info:; }
# Percentile $2 (0 to 100) of the brightest channel (0 to 255) over the pixels above 8.
level_percentile() {
  convert "$1" -separate -evaluate-sequence max -depth 8 -format %c histogram:info:- |
    sed -n 's/^ *\([0-9]*\): *(\([0-9]*\),.*/\2 \1/p' | sort -n |
    awk -v p="$2" '$1 > 8 { v[n] = $1; c[n] = $2; total += $2; n++ }
      END { for (i = 0; i < n; i++) { sum += c[i]; if (sum >= total * p / 100) { print v[i]; exit } }
            print 0 }'
}
# Fine detail: the mean difference from a blurred copy over the mean level. Soft is low.
detail() {
  local difference mean
  difference=$(convert "$1" \( +clone -blur 0x2 \) -compose difference -composite \
    -format '%[fx:mean]' info:)
  mean=$(mean_level "$1")
  awk -v d="$difference" -v m="$mean" 'BEGIN { print (m > 0 ? d / m : 0) }'
}
# How far the picture is from itself turned by $2 degrees about the window centre, both
# shrunk and blurred so single points need not land on the same pixel: the mean difference
# over the mean.
turn_difference() {
  local difference mean
  difference=$(convert "$1" \( +clone -distort SRT "$2" \) -scale 25% -blur 0x1.5 \
    -compose difference -composite -format '%[fx:mean]' info:)
  mean=$(convert "$1" -scale 25% -blur 0x1.5 -format '%[fx:mean]' info:)
  awk -v d="$difference" -v m="$mean" 'BEGIN { print (m > 0 ? d / m : 0) }'
}

# Fails with the message $2 unless the awk condition $1 holds.
expect() { awk "BEGIN { exit !($1) }" || fail "$2"; }
