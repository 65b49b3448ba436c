# A simulation shader that cannot be found: the search path's message, the loader's message
# and exit status 255, run from a copy of the media without that file.
source "$(dirname "$0")/common.bash"
isolate_binary

cp -r shaders textures "$work/"
rm "$work/shaders/passthru.vesk"
status=0
(cd "$work" && "$binary" --snapshot "$work/never.png" --frames 1 64 64 >out 2>err </dev/null) ||
  status=$?
[ "$status" = 255 ] || fail "exited $status, not 255"
grep -q "^file not found: .*passthru.vesk" "$work/out" || fail "no 'file not found' line"
grep -qxF "Unable to load 'shaders/passthru.vesk', exiting..." "$work/out" ||
  fail "no 'Unable to load' line"
[ ! -e "$work/never.png" ] || fail "a picture was written"
echo "missing shader: ok"
