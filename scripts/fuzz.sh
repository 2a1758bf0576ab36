#!/usr/bin/env bash
# Runs the fuzz programs of fuzz/ for a while each and prints what they did: executions, new corpus entries and
# findings. Builds them first when needed, in a coverage build of their own (build/fuzz: clang, ASan + UBSan and
# libFuzzer's coverage in every library and module, without tests or benchmarks), since the fuzz programs of the
# test build (build/test) carry no coverage and only replay their corpora. Each program starts from a copy of its
# seed corpus in a scratch folder, so the seeds in tests/data/fuzz stay as they are.
#
#   scripts/fuzz.sh [options] [program...]     programs by name (xml, skin_ui, ...) or fuzz_<name>; default all
#     -t, --time SECONDS     time per program (default 600)
#     -j, --jobs N           programs at once (default half the cores)
#     -o, --out FOLDER       scratch folder: corpora, findings, logs and the table (default a new one in TMPDIR)
#     -b, --build FOLDER     build folder (default build/fuzz; made when missing; an existing build/test works
#                            too, without coverage)
#         --build-jobs N     compile jobs (default the same as --jobs)
#         --no-build         use the programs as they are
#         --rss-limit-mb MB  memory of one program before libFuzzer calls it out of memory (default 4096)
#         --nice N           niceness of the programs (default 10)
#     --  the rest goes to every program (libFuzzer flags such as -max_len=65536)
#
# A finding (crash-, leak-, timeout- or oom- file) ends that run of libFuzzer; the program is then started again
# for the time that is left (at most 10 starts), so that one finding does not hide the next. The exit status is
# 1 when anything was found. A finding is replayed by passing its file to the program alone; once the fault is
# fixed it joins the seed corpus (tests/data/fuzz/<name>/), which every test run replays.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

seconds=600
jobs=$(( $(nproc) / 2 ))
[ "$jobs" -ge 1 ] || jobs=1
out=""
build="$root/build/fuzz"
build_jobs=""
do_build=1
rss_limit=4096
niceness=10
programs=()
extra=()

usage() { sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d' | sed 's/^# \{0,1\}//'; }

while [ $# -gt 0 ]; do
  case "$1" in
    -t|--time) seconds="$2"; shift 2 ;;
    -j|--jobs) jobs="$2"; shift 2 ;;
    -o|--out) out="$2"; shift 2 ;;
    -b|--build) build="$(realpath -m "$2")"; shift 2 ;;
    --build-jobs) build_jobs="$2"; shift 2 ;;
    --no-build) do_build=0; shift ;;
    --rss-limit-mb) rss_limit="$2"; shift 2 ;;
    --nice) niceness="$2"; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    --) shift; extra=("$@"); break ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) programs+=("${1#fuzz_}"); shift ;;
  esac
done
for number in "$seconds" "$jobs" "$rss_limit"; do
  case "$number" in ''|*[!0-9]*|0) echo "fuzz.sh: $number is not a positive number" >&2; exit 2 ;; esac
done
[ -n "$build_jobs" ] || build_jobs="$jobs"

# Every program that has a seed corpus, unless some were named.
corpora="$root/tests/data/fuzz"
if [ ${#programs[@]} -eq 0 ]; then
  for folder in "$corpora"/*/; do
    programs+=("$(basename "$folder")")
  done
fi
for name in "${programs[@]}"; do
  if [ ! -d "$corpora/$name" ]; then
    echo "fuzz.sh: no fuzz program '$name' (no seed corpus $corpora/$name)" >&2
    exit 2
  fi
done

if [ "$do_build" -eq 1 ]; then
  # The same compiler cache keys and relaxations as the test script, so that the builds share the cache.
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
      -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
      -DCMAKE_UNITY_BUILD=ON \
      -DTARSK_FUZZ=ON \
      -DTARSK_BUILD_TESTS=OFF \
      -DTARSK_BUILD_BENCH=OFF
  fi
  targets=()
  for name in "${programs[@]}"; do targets+=("fuzz_$name"); done
  cmake --build "$build" -j "$build_jobs" --target "${targets[@]}"
fi
for name in "${programs[@]}"; do
  if [ ! -x "$build/fuzz/fuzz_$name" ]; then
    echo "fuzz.sh: $build/fuzz/fuzz_$name is not built" >&2
    exit 2
  fi
done

if [ -z "$out" ]; then
  out="$(mktemp -d "${TMPDIR:-/tmp}/tarsk-fuzz-run.XXXXXX")"
fi
mkdir -p "$out"
out="$(cd "$out" && pwd)"

# The checks of the test script; a caller's own options win.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# The executions libFuzzer reported at the end of one run (its final statistics, else its last status line).
executions_of() {
  local log="$1" count
  count="$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)"
  if [ -z "$count" ]; then
    count="$(sed -n 's/^#\([0-9][0-9]*\)[[:space:]].*/\1/p' "$log" | tail -n 1)"
  fi
  echo "${count:-0}"
}

# One program for the whole time: restarted after a finding while time is left. Writes <folder>/result.
fuzz_one() {
  local name="$1"
  local folder="$out/$name"
  local corpus="$folder/corpus" findings="$folder/findings"
  rm -rf "$folder"
  mkdir -p "$corpus" "$findings"
  cp -R "$corpora/$name/." "$corpus/"
  local seeds
  seeds="$(find "$corpus" -type f | wc -l)"
  local program="$build/fuzz/fuzz_$name"
  local start=$SECONDS executions=0 starts=0 status=0
  while :; do
    local left=$(( seconds - (SECONDS - start) ))
    [ "$left" -ge 1 ] || break
    starts=$((starts + 1))
    local log="$folder/log-$starts.txt" run_start=$SECONDS
    status=0
    # The programs write their own scratch files below TMPDIR and any stray file into their folder.
    (cd "$folder" && exec timeout --kill-after=30 $((left + 300)) nice -n "$niceness" "$program" \
      -max_total_time="$left" -timeout=25 -rss_limit_mb="$rss_limit" -print_final_stats=1 \
      -artifact_prefix="$findings/" ${extra[@]+"${extra[@]}"} "$corpus") >"$log" 2>&1 || status=$?
    executions=$((executions + $(executions_of "$log")))
    [ "$status" -ne 0 ] || break
    # A program that fails at once would fail again: only a run that got going is started again.
    if [ "$starts" -ge 10 ] || [ $((SECONDS - run_start)) -lt 5 ]; then
      break
    fi
  done
  local entries
  entries=$(( $(find "$corpus" -type f | wc -l) - seeds ))
  {
    echo "seconds=$((SECONDS - start))"
    echo "executions=$executions"
    echo "entries=$entries"
    echo "starts=$starts"
    echo "status=$status"
  } >"$folder/result"
}

echo "fuzz.sh: ${#programs[@]} programs, $seconds s each, $jobs at once, in $out (build $build)"
running=0
for name in "${programs[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  echo "fuzz.sh: start fuzz_$name"
  fuzz_one "$name" &
  running=$((running + 1))
done
wait || true

# The table, also kept as Markdown beside the runs.
table="$out/table.md"
{
  echo "| program | seconds | executions | new corpus entries | findings |"
  echo "|---|---|---|---|---|"
} >"$table"
found=0
printf '\n%-22s %8s %12s %8s  %s\n' "program" "seconds" "executions" "new" "findings"
for name in "${programs[@]}"; do
  folder="$out/$name"
  seconds_taken=0 executions=0 entries=0 status=0
  if [ -f "$folder/result" ]; then
    while IFS='=' read -r key value; do
      case "$key" in
        seconds) seconds_taken="$value" ;;
        executions) executions="$value" ;;
        entries) entries="$value" ;;
        status) status="$value" ;;
      esac
    done <"$folder/result"
  fi
  mapfile -t files < <(find "$folder/findings" -maxdepth 1 -type f \
    \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) 2>/dev/null | sort)
  text="none"
  if [ ${#files[@]} -gt 0 ]; then
    found=1
    text="${files[*]}"
  elif [ "$status" -ne 0 ]; then
    # Ended with an error but left no input behind (a fault at start-up or in the seeds): see its log.
    found=1
    text="exit status $status without an input, see $folder/log-*.txt"
  fi
  printf '%-22s %8s %12s %8s  %s\n' "fuzz_$name" "$seconds_taken" "$executions" "$entries" "$text"
  echo "| \`fuzz_$name\` | $seconds_taken | $executions | $entries | $text |" >>"$table"
done
echo
echo "fuzz.sh: corpora, findings and logs in $out; the table as Markdown in $table"
exit "$found"
