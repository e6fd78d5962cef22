#!/usr/bin/env bash
# End-to-end figures: kovrel-format with default options on generated map
# scripts, next to a trivial single pass (sed stripping leading blanks) over
# the same file in the same run; then the adversarial shapes at two sizes, and
# the window on a map-sized script.
set -euo pipefail
build=${1:-build}
tool="$build/bench/kovrel_bench"
fmt="$build/cli/kovrel-format"
work="$build/bench/data"
mb=${BENCH_MB:-40}
runs=${BENCH_RUNS:-5}
mkdir -p "$work"

measure() { "$tool" measure "$runs" -- "$@"; }

# kovrel-format and the sed pass take turns, so that both meet the same moods
# of a shared machine; the best time of each counts. Prints "time peak sed".
versus_sed() {  # file [prefix command...]
  local file=$1
  shift
  local t=1e9 ts=1e9 mem=0 t1 m1 ts1
  for ((run = 0; run < runs; ++run)); do
    read -r t1 m1 < <("$tool" measure 1 -- "$@" "$fmt" "$file")
    read -r ts1 _ < <("$tool" measure 1 -- "$@" sed -e 's/^[[:space:]]*//' "$file")
    t=$(awk -v a="$t" -v b="$t1" 'BEGIN { print (b < a ? b : a) }')
    ts=$(awk -v a="$ts" -v b="$ts1" 'BEGIN { print (b < a ? b : a) }')
    mem=$((m1 > mem ? m1 : mem))
  done
  echo "$t $mem $ts"
}

# Instructions executed, from callgrind: they do not drift with the load.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/refs:/ { gsub(",", "", $NF); printf "%.0f", $NF / 1e6 }'
}

echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo

# Real scripts from ../shared/corpus, when it is there: the DotA map script,
# its JASS files together up to 40 MB, its vJass files, its Zinc files.
corpus=${BENCH_CORPUS:-$(dirname "$0")/../../shared/corpus}
if [[ -d "$corpus" ]]; then
  dota="$corpus/jass/mricewolf0110__DotA__war3map.j"
  real=()
  [[ -f "$dota" ]] && real+=("dota:$dota")
  for kind in jass vjass zinc; do
    file="$work/corpus-$kind.j"
    limit=$([[ $kind == jass ]] && echo $((40 << 20)) || echo $((10 << 20)))
    if [[ ! -f "$file" ]]; then
      : > "$file"
      # Whole UTF-8 files one after another, each ending with a line break.
      while (($(stat -c %s "$file") < limit)); do
        for f in "$corpus/$kind"/*; do
          iconv -f UTF-8 -t UTF-8 "$f" > /dev/null 2>&1 || continue
          cat "$f"
          echo
        done >> "$file"
      done
    fi
    real+=("corpus $kind:$file")
  done
  sync
  printf '%-16s %8s %10s %10s %7s %11s %7s %10s %10s %10s\n' "real code" size "2 cores" "sed pass" ratio "1 core" ratio peak "Minstr" "sed Minstr"
  for entry in "${real[@]}"; do
    name=${entry%%:*}
    file=${entry#*:}
    read -r t mem ts < <(versus_sed "$file")
    read -r t1 _ ts1 < <(versus_sed "$file" taskset -c 0)
    ins=- sins=-
    if command -v valgrind >/dev/null && (($(stat -c %s "$file") < (8 << 20))); then
      ins=$(instructions "$fmt" "$file")
      sins=$(instructions sed -e 's/^[[:space:]]*//' "$file")
    fi
    awk -v name="$name" -v b="$(stat -c %s "$file")" -v t="$t" -v ts="$ts" -v t1="$t1" -v ts1="$ts1" \
        -v mem="$mem" -v ins="$ins" -v sins="$sins" 'BEGIN {
      printf "%-16s %5.1f MB %8.3f s %8.3f s %7.2f %9.3f s %7.2f %7.1f MB %10s %10s\n",
        name, b / 1048576, t, ts, t / ts, t1, t1 / ts1, mem / 1024, ins, sins }'
  done
  echo
  if [[ -f "$dota" ]]; then
    # An editor's requests, answered by kovrel-format --lsp.
    read -r tf td edits top end tfirst < <("$tool" lsp "$runs" "$fmt" "$dota")
    printf 'language server, DotA script: a typed character %.1f us near the top, %.1f us near the end\n' "$top" "$end"
    printf 'language server, DotA script (%d lines): format request %.3f s (%d edits; the first after opening %.3f s); diagnostics %.3f s after a change (0.3 s of it waiting for more typing)\n' \
      "$(wc -l < "$dota")" "$tf" "$edits" "$tfirst" "$td"
    echo
  fi
fi

printf '%-22s %9s %12s %10s %12s %10s %7s %12s %12s\n' input size kovrel-format MB/s "sed pass" MB/s ratio "peak memory" "limit"
for kind in jass zinc; do
  file="$work/generated-$kind.j"
  [[ -f "$file" ]] || "$tool" generate "$file" "$mb" "$kind"
  # Files just written are still being flushed to disk, which takes a core
  # from a tool that uses both.
  sync
  bytes=$(stat -c %s "$file")
  # The two take turns, so that both meet the same moods of a shared machine;
  # the best time of each counts.
  t=1e9 ts=1e9 mem=0
  for ((run = 0; run < runs; ++run)); do
    read -r t1 m1 < <("$tool" measure 1 -- "$fmt" "$file")
    read -r ts1 _ < <("$tool" measure 1 -- sed -e 's/^[[:space:]]*//' "$file")
    t=$(awk -v a="$t" -v b="$t1" 'BEGIN { print (b < a ? b : a) }')
    ts=$(awk -v a="$ts" -v b="$ts1" 'BEGIN { print (b < a ? b : a) }')
    mem=$((m1 > mem ? m1 : mem))
  done
  awk -v name="generated $kind" -v b="$bytes" -v t="$t" -v ts="$ts" -v mem="$mem" 'BEGIN {
    mib = b / 1048576;
    printf "%-22s %6.1f MB %10.3f s %10.1f %10.3f s %10.1f %7.2f %9.1f MB %9.1f MB\n",
      name, mib, t, mib / t, ts, mib / ts, t / ts, mem / 1024, (4 * b + 32 * 1048576) / 1048576 }'
done

echo
printf '%-20s %10s %10s %10s %10s %8s\n' shape size "time" "2 x size" "time" ratio
for shape in quotes-line zinc-braces-line blank-lines-brace long-line nested-blocks cr-lines; do
  case $shape in
    long-line) size=1048576 ;;
    blank-lines-brace) size=1000000 ;;
    *) size=10485760 ;;
  esac
  "$tool" shape "$shape" "$work/$shape-1.j" "$size"
  "$tool" shape "$shape" "$work/$shape-2.j" $((2 * size))
  sync
  read -r t1 _ < <(measure "$fmt" "$work/$shape-1.j")
  read -r t2 _ < <(measure "$fmt" "$work/$shape-2.j")
  awk -v s="$shape" -v n="$size" -v a="$t1" -v b="$t2" 'BEGIN {
    printf "%-20s %7.1f MB %8.3f s %7.1f MB %8.3f s %8.2f\n", s, n / 1048576, a, 2 * n / 1048576, b, b / a }'
done

echo
printf '%-44s %10s %12s %14s\n' case time "peak memory" "per input byte"
row() {  # name file time-and-peak
  awk -v name="$1" -v b="$(stat -c %s "$2")" -v t="$3" -v mem="$4" 'BEGIN {
    printf "%-44s %8.3f s %9.1f MB %14.2f\n", name, t, mem / 1024, mem * 1024 / b }'
}
for size in 1153434 4613734; do
  file="$work/operator-line-$size.j"
  "$tool" shape operator-line "$file" "$size"
  read -r t m < <(measure "$fmt" "$file")
  row "one line of \"operator\" literals, $(awk -v s=$size 'BEGIN { printf "%.1f", s / 1048576 }') MB" "$file" "$t" "$m"
done
file="$work/diff-lines.j"
"$tool" shape diff-lines "$file" 196000
read -r t m < <(measure "$fmt" --diff "$file")
row "--diff on $(wc -l < "$file") crafted lines" "$file" "$t" "$m"
# A settings file made to stall a glob matcher that backtracks: 100 small
# files under a section of 400 "*" that nearly matches their long paths.
folder="$work/$(printf 'd%.0s' {1..120})/$(printf 'e%.0s' {1..120})"
mkdir -p "$folder"
{ echo "root = true"; printf '[%s/]\nindent_size = 2\n' "$(printf '*%.0s' {1..400})"; } > "$folder/.editorconfig"
for ((k = 0; k < 100; ++k)); do
  printf 'function f%d takes nothing returns nothing\ncall g()\nendfunction\n' "$k" > "$folder/$k.j"
done
read -r t m < <(measure bash -c "'$fmt' --check '$folder' 2>/dev/null; true")
awk -v t="$t" -v mem="$m" 'BEGIN {
  printf "%-44s %8.3f s %9.1f MB %11.2f ms a file\n", "--check of 100 files, a section of 400 *", t, mem / 1024, t * 10 }'
file="$work/generated-jass.j"
read -r t m < <(measure "$fmt" "$file")
row "generated 40 MB, UTF-8, named" "$file" "$t" "$m"
read -r t m < <(measure bash -c "exec '$fmt' < '$file'")
row "generated 40 MB, UTF-8, standard input" "$file" "$t" "$m"
read -r t m < <(measure "$fmt" --encoding=windows-1252 "$file")
row "generated 40 MB, --encoding=windows-1252" "$file" "$t" "$m"

if [[ -x "$build/bench/kovrel_window_bench" ]]; then
  echo
  "$build/bench/kovrel_window_bench" 2>/dev/null
fi
