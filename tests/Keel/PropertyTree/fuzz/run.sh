#!/usr/bin/env bash
# Builds the JSON reader fuzz target with clang++ (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) straight from the library sources, then fuzzes for SECONDS.
# Usage: run.sh SECONDS WORK_DIR
# Exit codes: 0 no finding; 77 fuzz targets cannot be built or run here (skipped); other: a
# finding (crash input and log in WORK_DIR) or a build error in our code.
set -euo pipefail

seconds=${1:?usage: run.sh SECONDS WORK_DIR}
work=${2:?usage: run.sh SECONDS WORK_DIR}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
clangxx=${CLANGXX:-clang++}
# rapidjson 1.1.0 offsets a null stack pointer by zero-sized pushes (harmless, but flagged), so
# pointer-overflow stays off.
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize=pointer-overflow
  -fno-sanitize-recover=undefined)

mkdir -p "$work/corpus"
probe="$work/probe.cpp"
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  >"$probe"
# An empty target must build and run: without clang's fuzzer runtime, or where the sanitizers
# cannot run (LeakSanitizer under ptrace, for one), there is nothing to learn here.
if ! "$clangxx" "${flags[@]}" "$probe" -o "$work/probe" >"$work/probe.log" 2>&1 ||
  ! "$work/probe" -runs=1 >>"$work/probe.log" 2>&1; then
  echo "$clangxx cannot build or run libFuzzer targets here (see $work/probe.log); skipped"
  exit 77
fi

"$clangxx" "${flags[@]}" -I"$root" \
  "$here/ReadJsonFuzzer.cpp" "$root"/Keel/PropertyTree/*.cpp \
  -o "$work/read_json_fuzzer"

cd "$work"
# -rss_limit_mb guards against runaway memory; findings are written to $work as crash-*/leak-*.
exec ./read_json_fuzzer -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
  -print_final_stats=1 "$work/corpus" "$here/seeds"
