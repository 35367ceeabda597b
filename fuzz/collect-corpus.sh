#!/usr/bin/env bash
# Gathers the seed corpora of the fuzz targets into BUILD/corpus/<corpus>:
#   viewer   the example models, the test fixtures and the hostile model
#            files of the tests (written by BUILD/fuzz_write_seeds)
#   options  command lines like those of the tests, arguments separated by 0
#   raster   small drawing programs (an operation byte, then 16-bit numbers)
#   import   small meshes of assimp-testmodels (when installed) and crafted
#            ones, each behind the byte that names its kind (fuzz_import.cpp)
#   fast_import  the STL, OBJ, PLY and OFF ones of them, behind the byte
#            of fuzz_fast_import.cpp (0 stl, 1 obj, 2 ply, 3 off)
# Files already there (what earlier runs found) are kept.
# Usage: fuzz/collect-corpus.sh BUILD
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: collect-corpus.sh BUILD}
corpus=$build/corpus
mkdir -p "$corpus/viewer" "$corpus/options" "$corpus/raster" "$corpus/import" "$corpus/fast_import"

cp "$root"/examples/*.rok "$root"/tests/data/*.rok "$corpus/viewer/"
"$build/fuzz_write_seeds" "$corpus/viewer" >/dev/null

# printf's own escapes: \0 is the separator, \xHH a byte.
seed() { printf -- "$3" > "$corpus/$1/seed_$2"; }
seed options plain 'model.rok'
seed options view 'model.rok\0-b600\0-x30\0-y-45\0/z90\0-c49\0-w'
seed options help 'model.rok\0-q\0-?\0-b600'
seed options numbers 'm.rok\0-b65536\0-bxyz\0-x--30\0-x+30\0-B600\0-b\0-\0/\0-X30\0-c-32768'
seed options long_value "m.rok\0-b$(printf '9%.0s' {1..60})\0-x$(printf '1%.0s' {1..49})"
seed options keys '--keys=Up,Down,Left,Right,PgUp,PgDn,Insert,Delete,Enter,Backspace,Tab,w,p,F1,F5,F10,Ctrl+F9,Ctrl+F10,0x4800,0x0,Home,End,Space,a\0model.rok\0-w'
seed options quit '--keys=Esc,Up\0model.rok'
seed options host '--encoding=sjis\0--display=none\0--palette=lcd\0--\0--keys=Up\0-w'
seed options host_errors '--display=nowhere\0--keys=Nope\0--encoding=latin1\0--record=\0--output=\0--keys\0--keys=,\0--keys=0x12345'
seed options version '--version'
seed options host_help '--help'

# Drawing programs, every argument a 16-bit number: 0 select (0 display,
# 1 off screen, 2 three rows), 1 copy (x1 y1 x2 y2, source + 3 x destination,
# dx dy), 2 edge, 3 pattern,
# 4 pset, 5 hline, 6 box, 7 fill box, 8 clear, 9 line, 10 triangle,
# 11 quad lines, 12 fill triangle, 13 fill quad, 14 circle, 15 disc,
# 16.. the display memory operations.
le16() { local v=$(( $1 & 0xFFFF )); printf '\\x%02x\\x%02x' $(( v & 255 )) $(( v >> 8 )); }
op() { local code=$1; shift; printf '\\x%02x' "$code"; for n in "$@"; do le16 "$n"; done; }
draw() { local name=$1; shift; printf '%b' "$*" > "$corpus/raster/seed_$name"; }
draw lines "$(op 9 0 0 10 3 48)$(op 9 2 1 7 3 20)$(op 9 -20 7 -5 9 16)$(op 9 0 0 32767 5 33)"
draw spans "$(op 5 2 0 9 48)$(op 5 -100 5 1124 16)$(op 5 1034 5 1114 48)$(op 6 10 20 5 10 7)$(op 7 0 0 32767 32767 30)"
draw fills "$(op 12 0 0 8 2 2 6 40)$(op 13 100 50 200 60 200 140 100 150 20)$(op 13 50 0 100 40 50 80 0 40 9)$(op 13 0 10 0 0 5 20 10 30 3)"
draw discs "$(op 15 320 120 100 30)$(op 14 -5 100 300 49)$(op 15 0 0 32767 1)$(op 14 10 10 0 48)"
draw offscreen "$(op 0 1)$(op 8 16)$(op 12 5 0 0 5 10 5 48)$(op 0 0)$(op 1 0 0 639 239 1 0 0)$(op 1 639 239 0 0 5 6 1)$(op 1 0 0 1023 2 6 0 0)"
draw display_memory "$(op 16 1023 239 3)$(op 17 -4 -1 255)$(op 18 1020 100 43690)$(op 19 624 239 21845 21845)$(op 20 -50 -50 127 127 2)$(op 21 3)"
draw table "$(op 3 50)$(op 3 -1)$(op 3 127)$(op 3 300)$(op 8 -128)$(op 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 2)"

# Meshes: the kind byte (0 obj, 1 off, 2 stl, 3 ply), then the file.
mesh_seed() { { printf "\\x$(printf %02x "$2")"; cat "$3"; } > "$corpus/import/seed_$1"; }
kind_of() { case ${1,,} in *.obj) echo 0 ;; *.off) echo 1 ;; *.stl) echo 2 ;; *.ply) echo 3 ;; *) echo -1 ;; esac; }
models=/usr/share/assimp/models
if [ -d "$models" ]; then
  for f in "$models"/OBJ/* "$models"/OFF/* "$models"/STL/* "$models"/PLY/* "$models"/invalid/*; do
    k=$(kind_of "$f")
    [ "$k" -ge 0 ] && [ -f "$f" ] && [ "$(stat -c %s "$f")" -le 65536 ] || continue
    mesh_seed "$(basename "$f")" "$k" "$f"
    fast=$(echo 1 3 0 2 | cut -d' ' -f$(( k + 1 )))
    { printf "\\x0$fast"; cat "$f"; } > "$corpus/fast_import/seed_$(basename "$f")"
  done
fi
printf '\x01OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n1000 0 1 2\n' > "$corpus/import/seed_corners_off"
printf '\x011\n1inf0 1\ni\n ' > "$corpus/import/seed_tiny_off"
printf '\x01OFF\n999999999 999999999 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n' > "$corpus/import/seed_counts_off"
