#!/usr/bin/env bash
# Remakes the flames that compare-render times by default: swirl.flam3, three swirl transforms
# written by hand, and random genomes from flam3-genome with fixed seeds, chosen among the first
# hundred seeds for their shapes (a final transform in genome-64 and genome-79, eleven
# transforms in genome-70, post maps in genome-12). All are 1024x1024 at quality 50 with density
# estimation off, as the comparison runs them. The outputs are kept in the repository; run this
# only to change them.
# usage: bench/flames/make-flames.sh
set -euo pipefail
cd "$(dirname "$0")"
command -v flam3-genome >/dev/null ||
  { echo "make-flames: flam3-genome is not installed (package flam3-utils)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
echo '<flame size="1024 1024" quality="50" estimator_radius="0"/>' >"$scratch/template.flam3"

# Both seeds are needed for the same output.
for seed in 2 6 12 64 70 79; do
  env template="$scratch/template.flam3" seed="$seed" isaac_seed="emberlace-bench-$seed" noedits=1 \
    flam3-genome >"genome-$seed.flam3"
done

# The palette: a ramp of saturated hues from red through yellow, green, cyan and blue to magenta.
ramp=$(awk 'BEGIN {
  for (k = 0; k < 256; k++) {
    h = 5 * k / 255; i = int(h); f = h - i; q = 1 - f
    r = (i == 0 || i == 5) ? 1 : (i == 1 ? q : (i == 4 ? f : 0))
    g = (i == 1 || i == 2) ? 1 : (i == 0 ? f : (i == 3 ? q : 0))
    b = (i == 3 || i == 4) ? 1 : (i == 2 ? f : 0)
    printf "%02X%02X%02X%s", 255 * r, 255 * g, 255 * b, (k % 8 == 7 ? "\n" : "")
  } }')
cat >swirl.flam3 <<FLAME
<flame size="1024 1024" quality="50" center="0 0.3" scale="560" estimator_radius="0" brightness="4" gamma="4">
  <xform weight="1" color="0" swirl="1" coefs="0.5 0.3 -0.3 0.5 0.4 0"/>
  <xform weight="1" color="0.5" swirl="1" coefs="0.5 -0.3 0.3 0.5 -0.4 0.1"/>
  <xform weight="1" color="1" swirl="1" coefs="0.4 0 0 0.4 0 -0.5"/>
  <palette count="256" format="RGB">
$ramp
  </palette>
</flame>
FLAME
