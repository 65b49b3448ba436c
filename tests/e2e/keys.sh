# Keys typed into the window: 'h' hides and shows the slider panel (the picture changes and
# comes back), 'g' adds the grid, '-' twice prints the point sizes, and 'q' ends with 0.
source "$(dirname "$0")/common.bash"

start_viewer 128 128
settle "$work/start"

# NOTE: each key waits for its own frame (the picture changes), then for stillness.
press_and_settle "$work/start" "$work/hidden" h
press_and_settle "$work/hidden" "$work/shown" h
cmp -s "$work/start" "$work/shown" || fail "'h' twice did not bring the panel back"

press_and_settle "$work/shown" "$work/grid" g

press minus minus
press q
wait_viewer
[ "$viewer_status" = 0 ] || fail "'q' exited $viewer_status, not 0"
grep pointsize "$work/out" >"$work/sizes" || true
printf 'pointsize: 0.000000\npointsize: -1.000000\n' | cmp -s - "$work/sizes" ||
  fail "point size lines were: $(tr '\n' '|' <"$work/sizes")"
echo "keys: ok"
