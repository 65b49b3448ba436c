# Start-up: the extension string comes first on stdout, Varn hardware is reported on stderr,
# and the command line's help, errors and grid checks answer as documented.
source "$(dirname "$0")/common.bash"

"$binary" --snapshot "$work/s.png" --frames 1 64 64 >"$work/out" 2>"$work/err" </dev/null ||
  fail "snapshot run failed"
first=$(head -1 "$work/out")
case "$first" in GL_*) ;; *) fail "first line is not the extension string: ${first:0:60}" ;; esac
grep -qw GL_ARB_multitexture <<<"$first" || fail "extension string lacks GL_ARB_multitexture"
grep -qx "Varn hardware detected" "$work/err" || fail "no 'Varn hardware detected' on stderr"

"$binary" --help >"$work/out" 2>"$work/err" || fail "--help did not exit 0"
grep -q '^usage: emberlace ' "$work/out" || fail "--help printed no usage line"

status=0
"$binary" --frobnicate >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 2 ] || fail "unknown option exited $status, not 2"
[ "$(sed -n 1p "$work/err")" = "emberlace: unknown option '--frobnicate'" ] || fail "unknown option message"
grep -q '^usage: emberlace ' "$work/err" || fail "no usage line after an error"

status=0
"$binary" --frames=-1 >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 2 ] || fail "bad --frames exited $status, not 2"
grep -q "invalid value '-1' for option '--frames'" "$work/err" || fail "bad --frames message"

"$binary" --snapshot "$work/g.png" --frames 1 abc 64 >"$work/out" 2>"$work/err" </dev/null ||
  fail "a bad grid width ended the program"
grep -q "grid width 'abc' is not a positive whole number; using 512" "$work/err" ||
  fail "no message for a bad grid width"

status=0
"$binary" --snapshot "$work/missing/dir/x.png" --frames 1 64 64 >"$work/out" 2>"$work/err" \
  </dev/null || status=$?
[ "$status" = 1 ] || fail "an unwritable snapshot exited $status, not 1"
# Found before anything is drawn, in one line.
[ "$(cat "$work/err")" = "emberlace: '$work/missing/dir/x.png' (--snapshot): cannot write there: No such file or directory" ] ||
  fail "unwritable message: $(cat "$work/err")"
# A required extension missing: the whole extension string, then the error and the prompt on
# stderr (in that order even when both go to one file), a wait for one line, status -1.
mkfifo "$work/stdin"
MESA_EXTENSION_OVERRIDE=-GL_EXT_pixel_buffer_object "$binary" <"$work/stdin" >"$work/both" 2>&1 &
viewer_pid=$!
exec 3>"$work/stdin"
for _ in $(seq 600); do
  grep -qxF "Press <enter> to quit." "$work/both" 2>/dev/null && break
  kill -0 "$viewer_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$viewer_pid" 2>/dev/null || fail "the viewer did not wait for a line of input"
echo >&3
exec 3>&-
wait_viewer
[ "$viewer_status" = 255 ] || fail "a missing required extension exited $viewer_status, not 255"
cp "$work/both" "$work/out"
[ "$(wc -l <"$work/both")" = 3 ] || fail "a missing extension printed more than three lines"
case "$(sed -n 1p "$work/both")" in GL_*) ;; *) fail "the extension string is not first" ;; esac
grep -qw GL_ARB_multitexture <(sed -n 1p "$work/both") || fail "the extension string is cut"
[ "$(sed -n 2p "$work/both")" = "Error - required extensions were not supported: GL_EXT_pixel_buffer_object " ] ||
  fail "missing extension message"
[ "$(sed -n 3p "$work/both")" = "Press <enter> to quit." ] || fail "no prompt after the message"
echo "startup: ok"
