# Shared by the end-to-end scripts: runs under the X server the test command started (or
# starts one), keeps a scratch folder, starts the viewer in the background and looks at its
# window. Usage: source it from a script run as `bash script.sh path/to/emberlace`.
set -euo pipefail

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

binary=$(realpath "$1")
work=$(mktemp -d)
viewer_pid=""
cleanup() {
  if [ -n "$viewer_pid" ] && kill -0 "$viewer_pid" 2>/dev/null; then kill "$viewer_pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/out "$work"/err; do [ -f "$f" ] && { echo "--- $f" >&2; tail -5 "$f" | cut -c1-200 >&2; }; done
  exit 1
}

# Starts the viewer with the given arguments; sets viewer_pid and window.
start_viewer() {
  "$binary" "$@" >"$work/out" 2>"$work/err" </dev/null &
  viewer_pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Emberlace$' | head -1) ||
    fail "no Emberlace window appeared"
  xdotool mousemove --window "$window" 600 900 windowfocus "$window"
}

# Waits a few seconds for the viewer to end; its exit status goes into viewer_status.
wait_viewer() {
  viewer_status=0
  for _ in $(seq 50); do kill -0 "$viewer_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$viewer_pid" 2>/dev/null && fail "the viewer did not end"
  wait "$viewer_pid" || viewer_status=$?
  viewer_pid=""
}

# Screenshot of the window as raw RGB into $1.
shot() { import -window "$window" -depth 8 "rgb:$1"; }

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
