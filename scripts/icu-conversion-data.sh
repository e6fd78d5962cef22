#!/usr/bin/env bash
# ICU's data for a static kovrel-format, cut to what its encodings need:
# every converter table and the table of their names, 5 MB of ICU's 31 MB
# (kovrel-format calls ICU for conversions only). Written as assembly that
# defines the symbol ICU's data library defines, in place of that library.
#   scripts/icu-conversion-data.sh LIBICUDATA.A OUT_FOLDER
# Needs binutils and icu-devtools (icupkg, genccode).
set -euo pipefail
archive=${1:?usage: $0 LIBICUDATA.A OUT_FOLDER}
out=${2:?usage: $0 LIBICUDATA.A OUT_FOLDER}
work=$out/work
rm -rf "$work"
mkdir -p "$work"
archive=$(cd "$(dirname "$archive")" && pwd)/$(basename "$archive")
cd "$work"
member=$(ar t "$archive" | grep -m 1 '^icudt[0-9]*[lbe]_dat\.o$')
name=${member%_dat.o}  # icudt72l: the version and the byte order
ar x "$archive" "$member"
objcopy -O binary -j .rodata "$member" "$name.dat"
icupkg -l "$name.dat" | grep -v -e '\.cnv$' -e '^cnvalias\.icu$' >removed.txt
mkdir -p slim
icupkg -r removed.txt "$name.dat" "slim/$name.dat"
genccode -q -a gcc -e "${name%?}" -d . "slim/$name.dat"
mv "${name}_dat.S" "$out/icu_conversion_data.S"
cd "$out"
rm -rf "$work"
