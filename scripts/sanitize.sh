#!/bin/sh
# Builds Vorlix with clang under AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/,
# runs the unit tests there, then runs each fuzz target for a bounded time over its corpus.
# Any sanitizer report, failed test or crash found by a fuzzer fails the script.
# VORLIX_FUZZ_SECONDS sets how long each fuzzer runs (60 by default).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-sanitize"
seconds=${VORLIX_FUZZ_SECONDS:-60}

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVORLIX_SANITIZE=ON -DVORLIX_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The end-to-end tests run the normal build; here only the tests of the code itself.
(unset DISPLAY WAYLAND_DISPLAY || true; ctest --test-dir "$build" --output-on-failure --timeout 300 -LE e2e)

# The fuzzers run side by side; what they add to the corpus stays in the build folder.
pids=""
for name in formfile picture; do
  mkdir -p "$build/fuzz/$name-corpus"
  set --
  if [ -f "$top/fuzz/$name.dict" ]; then set -- "-dict=$top/fuzz/$name.dict"; fi
  "$build/fuzz/${name}_fuzz" "$@" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz/$name-" "$build/fuzz/$name-corpus" "$top/fuzz/corpus/$name" \
    >"$build/fuzz/$name.log" 2>&1 &
  pids="$pids $!:$name"
done
failed=""
for entry in $pids; do
  wait "${entry%%:*}" || failed="$failed ${entry#*:}"
done
for name in formfile picture; do
  case " $failed " in
  *" $name "*) tail -n 80 "$build/fuzz/$name.log" >&2 ;;
  *) echo "fuzz $name: $(grep -E '^stat::number_of_executed_units' "$build/fuzz/$name.log" | sed 's/.*: *//') inputs in ${seconds}s, no fault" ;;
  esac
done
if [ -n "$failed" ]; then
  echo "The fuzzers found faults in:$failed (inputs kept in $build/fuzz/)" >&2
  exit 1
fi
