#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. The whole run has a
# virtual X server, so window tests (label "gui") and their discovery find a display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The C and C++ files of the change under test are formatted as .clang-format says.
bash scripts/check-format.sh
bash scripts/build.sh
cd build
# -noreset: the server must not reset whenever its last client leaves, or a
# window test starting at that moment finds no display.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j "$(nproc)"

# The service-call layer and its worker threads once more under
# ThreadSanitizer: a build of their own, with only the targets of label "calls".
cd ..
cmake -S . -B build-tsan -G Ninja -DPV_WERROR=ON -DPV_SANITIZE=thread > /dev/null
cmake --build build-tsan -j "$(nproc)" --target worker_thread_tests service_calls_tests
cd build-tsan
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/../tests/tsan.supp" ctest -L calls --output-on-failure -j "$(nproc)"

# The window-free libraries and every test of theirs that needs no window (label
# "windowfree") once more under AddressSanitizer and UndefinedBehaviorSanitizer: a
# build of their own with only those targets (pv_windowfree_tests) and the programs
# those tests start.
cd ..
cmake -S . -B build-asan -G Ninja -DPV_WERROR=ON -DPV_SANITIZE=address,undefined > /dev/null
cmake --build build-asan -j "$(nproc)" --target pv_windowfree_tests
cd build-asan
# The program's own crash handlers are under test: faults and aborts reach them, not the sanitizer's.
ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0" \
UBSAN_OPTIONS="print_stacktrace=1" \
    ctest -L windowfree --output-on-failure -j "$(nproc)"

# Every reader of text from outside the program under libFuzzer, with the address and
# undefined-behaviour sanitizers: a clang build of its own with only the fuzz targets, each run
# for 15 s on its corpus (bench/fuzz.sh runs them longer).
cd ..
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DPV_FUZZ=ON -DPV_BUILD_TESTS=OFF > /dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_targets
bash tests/fuzz/run.sh build-fuzz 15
