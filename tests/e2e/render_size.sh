# Offscreen snapshots: --size renders at that size whatever the window, --quality refines
# until the samples per pixel are reached and reports progress one line per update when
# stderr is a file, the same command gives the same picture, and bad sizes and qualities end
# with status 2 before anything is drawn: one line that says what is wrong (option errors add
# the usage line after it, as every option error does).
source "$(dirname "$0")/common.bash"

render() {  # file, options...
  local file=$1
  shift
  "$binary" --snapshot "$work/$file" --frames 1 "$@" >"$work/out" 2>"$work/err" </dev/null ||
    fail "render $* exited $?"
}

render small.png --size 96x64 --quality 20
size=$(identify -format '%wx%h' "$work/small.png")
[ "$size" = 96x64 ] || fail "--size 96x64 gave $size"
lit=$(convert "$work/small.png" -colorspace Gray -threshold 4% \
  -format '%[fx:int(mean*w*h+0.5)]' info:)
[ "$lit" -ge 100 ] || fail "only $lit lit pixels at 96x64"
render again.png --size 96x64 --quality 20
cmp -s "$work/small.png" "$work/again.png" || fail "two renders gave different pictures"

# Higher than the window: 1600 rows where the window has 1024.
render tall.png --size 200x1600 --quality 1
[ "$(identify -format '%wx%h' "$work/tall.png")" = 200x1600 ] || fail "--size 200x1600 wrong size"

# Progress lines: plain lines (no carriage returns) when stderr is a file, ending at 100%.
render slow.png --size 256x256 --quality 200
if grep -q $'\r' "$work/err"; then fail "progress rewrote a line on a file"; fi
if grep -q '^render:' "$work/err"; then
  grep -qE '^render: 100% [0-9.]+ M samples/s 0 s left$' "$work/err" ||
    fail "no final progress line"
fi

# The memory cases need a machine with less than the 29.0 GiB they ask for.
memory_kib=$(awk '/^MemTotal:/ { print $2 }' /proc/meminfo)
while IFS='|' read -r arguments expected; do
  if [[ $arguments == *100000x100000* ]] && [ "$memory_kib" -ge 30400000 ]; then continue; fi
  status=0
  # shellcheck disable=SC2086
  "$binary" --snapshot "$work/bad.png" $arguments >"$work/out" 2>"$work/err" </dev/null ||
    status=$?
  [ "$status" = 2 ] || fail "'$arguments' exited $status, not 2"
  head -1 "$work/err" | grep -qF -- "$expected" ||
    fail "'$arguments': first line is not '$expected'"
  [ "$(grep -vc '^usage: ' "$work/err")" = 1 ] || fail "'$arguments' printed more than its line"
  [ ! -e "$work/bad.png" ] || fail "'$arguments' wrote a picture"
done <<'CASES'
--size 0x0|invalid value '0x0' for option '--size'
--size 100000x100000|--size 100000x100000 needs 29.0 GiB of memory; this machine has
--size 100000x100000 --quality 5|--size 100000x100000 needs 29.0 GiB of memory; this machine has
--quality -1|invalid value '-1' for option '--quality'
--quality abc|invalid value 'abc' for option '--quality'
--size 64x64 --filter 4|invalid value '4' for option '--filter'
--size 64x64 --filter=-1|invalid value '-1' for option '--filter'
CASES
echo "render_size: ok ($lit lit pixels at 96x64)"
