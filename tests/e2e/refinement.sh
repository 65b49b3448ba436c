# Progressive refinement in the window: while nothing changes, high-quality frames add
# samples and the title counts them up to the limit, where the picture stands still; a key
# that changes the scene gives a new picture that refines to the limit again. (That a change
# starts the count again is checked by the frame rules' unit tests, without timing.)
source "$(dirname "$0")/common.bash"

title() { xprop -id "$window" WM_NAME | sed -n 's/^[^"]*"\(.*\)"$/\1/p'; }
# Waits up to two minutes for a title that matches the extended regular expression $1.
wait_title() {
  for _ in $(seq 480); do
    title | grep -qE "$1" && return 0
    sleep 0.25
  done
  fail "the title never matched '$1' (it is '$(title)')"
}

start_viewer --refine-limit 20
wait_title '^Emberlace \(20\.0 samples per pixel\)$'
settle "$work/refined"

press z  # new random transforms: the count starts again and climbs back to the limit
# NOTE: until the key's frame is drawn the title still shows the old count; wait for the new
# picture first.
changed=0
for _ in $(seq 240); do
  shot "$work/now"
  cmp -s "$work/refined" "$work/now" || { changed=1; break; }
  sleep 0.25
done
[ "$changed" = 1 ] || fail "the picture did not change with the transforms"
wait_title '^Emberlace \(20\.0 samples per pixel\)$'
settle "$work/again"

press q
wait_viewer
[ "$viewer_status" = 0 ] || fail "the viewer ended with $viewer_status"
echo "refinement: ok"
