#!/usr/bin/env bash
# Builds and runs every test, in stages (each prints its time):
#   build, tests, x-server-tests: the normal build (RelWithDebInfo) of everything and its tests: first those without
#     an X server, then the runs on private X servers (label "x-server");
#   valgrind: the tests that emit and run machine code once more under valgrind, from the normal build;
#   sanitizer-build, sanitizer-tests: AddressSanitizer + UndefinedBehaviorSanitizer (Debug) over the libraries below
#     the user interface (platform up to network, installer and the formula updates) and their test executables (with
#     those of the thread relays of shell and editor), each executable run as four shares of its tests;
#   tsan-build, tsan-tests: the suites that start threads ("...Threads") under ThreadSanitizer.
# Every test runs at least once. The user-interface libraries (controls, shell, editor, tools, netui, setup) and their
# tests are built once, in the normal build: in a sanitizer build their offscreen tests took longer than everything
# else there. The tests of the libraries below them run in the sanitizer build, and in the normal build only where
# that build needs them (see sanitizer_only). The checked builds are compiled beside the normal build's tests, at the
# lowest priority, and at the script's own once it waits for them. The builds keep line tables only as debug
# information, which is what failure reports need.
#
# Every stage runs, whatever an earlier one did: a build that fails builds what it can (ninja -k 0) and its tests run
# as far as they exist, so one failure never hides another. Each stage prints its time and the processor time of its
# commands. At the end the script lists the stages that failed and exits with 1 if there was one.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

zt_ensure_packages "${ZT_BUILD_PACKAGES[@]}" "${ZT_TEST_PACKAGES[@]}"
zt_ensure_ccache

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ZT_KEEP_GOING=1
jobs=$ZT_JOBS
failed=()
script_start=$SECONDS

# stage <name> <command...>: runs the command with errexit in a subshell of its own (errexit does not reach into a
# command tested by if or ||) and notes the stage when it fails.
stage() {
  local name=$1 start=$SECONDS shell=$BASHPID cpu_start status
  cpu_start=$(zt_children_cpu "$shell")
  shift
  echo "=== Stage $name"
  set +e
  (
    set -e
    "$@"
  )
  status=$?
  set -e
  echo "=== Stage $name took $((SECONDS - start)) s ($(($(zt_children_cpu "$shell") - cpu_start)) CPU-s)$(
    [ "$status" -eq 0 ] || echo " and FAILED (status $status)")"
  [ "$status" -eq 0 ] || failed+=("$name")
}

# background <name> <command...>: runs a stage as above, at the lowest priority, beside the stages that follow; its
# output waits in a file until the stage is awaited. await <name>: gives it back the script's own priority (nothing
# else of the script runs while it waits, and on a machine busy with other work a stage at the lowest priority gets
# almost no processor time), waits for it, prints its output and notes it when it failed.
own_priority=$(nice)
background_logs=$(mktemp -d)
trap 'rm -rf "$background_logs"' EXIT
declare -A background_pids
background() {
  local name=$1
  shift
  (
    renice -n 19 -p "$BASHPID" >/dev/null
    failed=()
    stage "$name" "$@"
    [ ${#failed[@]} -eq 0 ]
  ) >"$background_logs/$name" 2>&1 &
  background_pids[$name]=$!
}
await() {
  local name=$1 status=0 pass
  # Twice: a process started while the first pass went through the tree got the lowest priority from its parent.
  for pass in 1 2; do
    # shellcheck disable=SC2046
    renice -n "$own_priority" -p $(zt_process_tree "${background_pids[$name]}") >/dev/null 2>&1 || true
  done
  wait "${background_pids[$name]}" || status=$?
  cat "$background_logs/$name"
  [ "$status" -eq 0 ] || failed+=("$name")
}

valgrind_tests() {
  # The tests that emit and run machine code once more under valgrind (reading through nil and exact 80-bit
  # results skip themselves there). Its fair scheduling lets a thread that waited get its turn beside one that loops
  # in generated code, which otherwise can keep valgrind's lock to itself. Both runs go, whatever the first did.
  local options=(-q --error-exitcode=1 --fair-sched=yes --smc-check=all --px-default=allregs-at-mem-access) status=0
  valgrind "${options[@]}" "$ZT_ROOT/build/test/compiler/zt_compiler_tests" \
    --gtest_filter='ClassLink.*:ExecutableCodeAssembler.*:CompiledCodeFaults.*:FunctionFraming.*:PixelFraming.*:PixelRoutine.*:SystemLinkContext.*:X86CallsAndObjects.*:Compiler.*' ||
    status=1
  valgrind "${options[@]}" "$ZT_ROOT/build/test/layers/zt_layers_tests" \
    --gtest_filter='AbstractFormula.*:Coloring.*:Transform.*:Formula.*:FormulaAssembly.*:FormulaRoutine.*' || status=1
  return $status
}

# The sanitizer build: the test executables of the libraries below the user interface (with the programs they
# start). Each runs as four shares of its tests, one process each: loading such an executable and checking it for
# leaks at its end takes longer than most of its tests.
sanitizer_targets=(zt_platform_tests zt_foundation_tests zt_values_tests zt_formula_tests zt_compiler_tests
  zt_layers_tests zt_engine_tests zt_engine_opengl_tests zt_document_tests zt_document_opengl_tests zt_network_tests
  zt_installer_tests zt_editor_updates_tests zt_shell_threads_tests zt_editor_threads_tests)
sanitizer_tests="^($(IFS='|'; echo "${sanitizer_targets[*]}"))\\."
# Of those the normal build keeps only the ones it needs itself: the compiler's and the layers' for valgrind, the
# values' for the largest precision (too slow when checked) and the installer's for the memory limits (a checked
# build cannot set them). The others run in the sanitizer build only.
sanitizer_only=(zt_platform_tests zt_foundation_tests zt_formula_tests zt_engine_tests zt_engine_opengl_tests
  zt_document_tests zt_document_opengl_tests zt_network_tests zt_editor_updates_tests zt_shell_threads_tests
  zt_editor_threads_tests)

# Only the test executables that hold such suites are built with ThreadSanitizer, to spare CI a third full build;
# each of their few test files on its own (their batches would differ from those of the other builds).
tsan_targets=(zt_compiler_tests zt_formula_tests zt_layers_tests zt_editor_updates_tests zt_engine_tests zt_document_tests
  zt_network_tests zt_shell_threads_tests zt_editor_threads_tests)
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$ZT_ROOT/scripts/tsan-suppressions.txt}

stage build zt_build "$ZT_ROOT/build/test" RelWithDebInfo -DZT_LINE_TABLES=ON \
  "-DZT_SANITIZER_ONLY_TESTS=$(IFS=';'; echo "${sanitizer_only[*]}")"
# The two checked builds go on at the lowest priority beside the tests of the normal build, which wait for their
# servers and programs much of the time; their tests follow when they are built.
background sanitizer-build zt_build "$ZT_ROOT/build/sanitize" Debug -DZT_SANITIZE=ON -DZT_LINE_TABLES=ON \
  -DZT_TEST_SHARDS=4 -- "${sanitizer_targets[@]}"
stage tests ctest --test-dir "$ZT_ROOT/build/test" --output-on-failure -j "$jobs" --label-exclude x-server
# The runs on private X servers by themselves, ZT_X_JOBS at a time: they mostly wait for their servers, but real
# input and a window manager lose the race against a machine busy with other tests. A run that fails gets a second
# try (its failure stays in the log).
stage x-server-tests ctest --test-dir "$ZT_ROOT/build/test" --output-on-failure -j "${ZT_X_JOBS:-3}" -L x-server \
  --repeat until-pass:2
stage valgrind valgrind_tests

await sanitizer-build
background tsan-build zt_build "$ZT_ROOT/build/tsan" RelWithDebInfo -DZT_TSAN=ON -DZT_LINE_TABLES=ON \
  -DZT_UNITY_TESTS=0 -- "${tsan_targets[@]}"
stage sanitizer-tests ctest --test-dir "$ZT_ROOT/build/sanitize" --output-on-failure -j "$jobs" \
  -R "$sanitizer_tests" --label-exclude x-server

await tsan-build
stage tsan-tests ctest --test-dir "$ZT_ROOT/build/tsan" --output-on-failure -j "$jobs" -R 'Threads\.'

echo "=== All stages took $((SECONDS - script_start)) s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "=== Failed stages: ${failed[*]}"
  exit 1
fi
echo "=== Every stage passed"
