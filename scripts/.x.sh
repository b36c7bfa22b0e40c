#!/usr/bin/env bash
# Checks the folders' include order, builds with assertions and warnings as errors, runs every test, runs the
# suites that hold parsers, memory and threads again under AddressSanitizer and UndefinedBehaviorSanitizer, then
# runs the game headless for a few frames. Prints the time of each stage and the processor time of each build stage.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

declare -a stage_times=()
build_cpu_total=0
# Sets children_cpu to the processor seconds (user and system) of every finished child of this shell so far. The
# times builtin must run in this shell itself: in a pipeline or a command substitution it would report a
# subshell's children.
times_file="$(mktemp)"
trap 'rm -f "$times_file"' EXIT
children_cpu=0
read_children_cpu() {
  times >"$times_file"
  read -r _ _ children_user children_system <<<"$(tr '\n' ' ' <"$times_file")"
  children_cpu="$(awk -v user_time="$children_user" -v system_time="$children_system" 'function seconds(text, part) {
      split(text, part, "m"); sub("s", "", part[2]); return part[1] * 60 + part[2] }
    BEGIN { printf "%d\n", seconds(user_time) + seconds(system_time) }')"
}
stage() {
  local name="$1"
  shift
  local start=$SECONDS
  read_children_cpu
  local cpu_start=$children_cpu
  echo "== stage: $name"
  "$@"
  local took=$((SECONDS - start))
  read_children_cpu
  local cpu=$((children_cpu - cpu_start))
  local line
  line="$(printf '%-15s %5d s  %6d cpu-s' "$name" "$took" "$cpu")"
  stage_times+=("$line")
  case "$name" in *build*) build_cpu_total=$((build_cpu_total + cpu)) ;; esac
  echo "== stage: $name took ${took} s (${cpu} processor seconds)"
}

: skipped
# No folder includes one above it, in the engine's order and in the game's.
stage layering "$root/scripts/check-layering"

jobs="$(nproc)"
export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
# Paths below the checkout are hashed relative to it, so a clone in another folder hits the same cache.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"

build="$root/build/test"
configure_test() {
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTRUM_ASSERTS=ON -DKESTRUM_WERROR=ON -DKESTRUM_BENCH=ON >/dev/null
}
stage configure configure_test
stage build cmake --build "$build" -j "$jobs"
: skipped

# The builds above compile each library's sources in unity batches, where a source may lean on what a neighbour
# included. The core library (with the OS layer under it) is also built with every source on its own.
standalone="$root/build/standalone"
build_standalone() {
  cmake -S "$root" -B "$standalone" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_UNITY=OFF \
    -DKESTRUM_ASSERTS=ON -DKESTRUM_WERROR=ON -DKESTRUM_BENCH=OFF >/dev/null
  cmake --build "$standalone" -j "$jobs" --target kestrum_core
}
stage standalone-build build_standalone

# The sanitizers find faults where input is parsed, memory is managed and threads meet: the core library,
# the operating-system layer, the sound layer's file readers and mixer, the physics layer (stepped on a
# worker), the animation layer's data readers, the movie runtime's files and scripts, the effects runtime's
# bank reader and preview service, and the net layer's id registry.
sanitize="$root/build/sanitize"
sanitized_suites=(kestrum_platform_os_tests kestrum_platform_sound_tests kestrum_platform_physics_tests
  kestrum_platform_anim_tests kestrum_platform_flash_tests kestrum_core_tests kestrum_fx_runtime_tests
  kestrum_platform_net_tests kestrum_platform_window_tests
  kestrum_platform_steam_tests corvane_level_tests)
build_sanitized() {
  cmake -S "$root" -B "$sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DKESTRUM_SANITIZE=ON -DKESTRUM_ASSERTS=ON -DKESTRUM_WERROR=ON -DKESTRUM_BENCH=OFF >/dev/null
  cmake --build "$sanitize" -j "$jobs" --target "${sanitized_suites[@]}"
}
run_sanitized() {
  local suite
  for suite in "${sanitized_suites[@]}"; do
    echo "sanitize: $suite"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 "$sanitize/tests/$suite" --gtest_brief=1
  done
}
stage sanitize-build build_sanitized
stage sanitize-run run_sanitized

smoke() {
  (cd "$root" && timeout 120 "$build/content/Binaries/game" -frames=5)
  echo "smoke: passed"
}
stage smoke smoke

echo "== stage times"
printf '%s\n' "${stage_times[@]}"
echo "build stages: ${build_cpu_total} processor seconds"
if command -v ccache >/dev/null; then ccache --show-stats 2>/dev/null | sed -n '1,6p' || true; fi
