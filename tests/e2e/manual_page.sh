# The manual page keeps in step with the program: the long options that `--help` lists are the
# ones that docs/emberlace.1 describes, no more and no fewer. Also the page renders cleanly.
source "$(dirname "$0")/common.bash"

options() { grep -o -- '--[a-z][a-z0-9-]*' | sort -u; }
"$binary" --help >"$work/help" || fail "--help did not exit 0"
options <"$work/help" >"$work/help_options"
# In roff a minus sign is written "\-".
sed 's/\\-/-/g' docs/emberlace.1 | options >"$work/page_options"
[ -s "$work/help_options" ] || fail "--help lists no options"
if ! cmp -s "$work/help_options" "$work/page_options"; then
  diff "$work/help_options" "$work/page_options" | sed -n 's/^</only in --help:/p; s/^>/only in the manual page:/p' >&2
  fail "the manual page's options differ from those of --help"
fi

MANWIDTH=80 man --warnings -l docs/emberlace.1 >"$work/page" 2>"$work/warnings" ||
  fail "man -l failed"
[ ! -s "$work/warnings" ] || fail "man warns: $(head -3 "$work/warnings")"
grep -q "^EMBERLACE(1)" "$work/page" || fail "the page has no EMBERLACE(1) heading"
echo "manual page: ok ($(wc -l <"$work/help_options") options)"
