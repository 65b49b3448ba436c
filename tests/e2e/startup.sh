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
grep -q "cannot write snapshot '$work/missing/dir/x.png'" "$work/err" || fail "unwritable message"
echo "startup: ok"
