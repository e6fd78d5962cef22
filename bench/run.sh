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

echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo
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
for shape in quotes-line zinc-braces-line blank-lines-brace long-line nested-blocks; do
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
