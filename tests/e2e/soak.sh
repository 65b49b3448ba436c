# One minute of the soak test (scripts/soak): a list of random keys, special keys, drags and
# menu choices played over and over on a small grid, with a fixed seed; fails when the viewer
# dies, its memory keeps growing after the warm-up, or 'q' does not end it with 0. Under the
# sanitizers only the dying counts (their quarantine of freed memory grows on purpose), so half
# a minute of the same list is enough there.
set -euo pipefail
binary=$(realpath "$1")
cd "$(dirname "$0")/../.."
seconds=60
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export SOAK_MEMORY_CHECK=0
  seconds=30
fi
SOAK_SEED="${SOAK_SEED:-7}" exec bash scripts/soak "$seconds" "$binary" 128 128
