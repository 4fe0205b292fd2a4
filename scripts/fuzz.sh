#!/usr/bin/env bash
# Fuzzes the readers of outside bytes with libFuzzer: every target of tests/fuzz, or those
# named, all at once, each for the given number of seconds; then one line per target with its
# executions and findings. Needs clang (scripts/setup.sh installs it).
#
#   scripts/fuzz.sh <seconds> [target...]
#   scripts/fuzz.sh --seeds        writes the seed corpora into tests/fuzz/corpus again
#
# The instrumented build is in build/fuzz (ORV_FUZZ_BUILD). Each target fuzzes a working copy
# of its corpus under build/fuzz/work/<target>; inputs that crash, hang or run out of memory
# land in build/fuzz/findings/<target>/ with the log in build/fuzz/logs/<target>.log. After a
# finding the target starts again for the time that is left. To keep one as a fixture, copy it
# to tests/fuzz/corpus/<target>/crash-<what> once it is fixed.
set -uo pipefail
cd "$(dirname "$0")/.."

BUILD=${ORV_FUZZ_BUILD:-build/fuzz}
ALL=(
    metafile
    bmp
    dib
    database
    journal
    records
    labellayout
    bundle
    rcscript
    blocks
    ini
    compoundfile
    registry
    wave
    textrecords
    objecttable
    graphicrecord
    services
    fontfile
    fontlist
    rtf
    textflow
    textframe
    gif
    tiff
    pcx
    cut
    psd
    jpeg
    pcd
    cgm
    wpg
    wmf
    resbitmap
    shellcommands
    fieldnames
    cindex
    catalogue
    collections
    layoutlist
    metafilepicture
    warpshapes
    galleryshapes
    compiledshapes
)
export ORV_DISPLAY=headless
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

configure() {
    CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_FUZZ=ON \
        -DORV_TESTS=OFF >/dev/null || exit 1
}

if [ "${1:-}" = "--seeds" ]; then
    configure
    cmake --build "$BUILD" --target fuzz_make_corpus || exit 1
    "$BUILD/tests/fuzz/fuzz_make_corpus" tests/fuzz/corpus
    exit $?
fi

if ! [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    echo "usage: $0 <seconds> [target...] | --seeds" >&2
    exit 2
fi
SECONDS_EACH=$1
shift
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=("${ALL[@]}")

configure
cmake --build "$BUILD" -j "${ORV_FUZZ_BUILD_JOBS:-8}" --target "${TARGETS[@]/%/_fuzzer}" || exit 1

# One target for the whole time: started again after each finding.
run_target() {
    local name=$1 work="$BUILD/work/$1" found="$BUILD/findings/$1" log="$BUILD/logs/$1.log"
    mkdir -p "$work" "$found" "$(dirname "$log")"
    : >"$log"
    cp -n tests/fuzz/corpus/"$name"/* "$work"/ 2>/dev/null
    local end=$(($(date +%s) + SECONDS_EACH))
    while [ "$(date +%s)" -lt "$end" ]; do
        local left=$((end - $(date +%s)))
        [ "$left" -lt 1 ] && break
        "$BUILD/tests/fuzz/${name}_fuzzer" -max_total_time="$left" -timeout=25 -rss_limit_mb=2560 \
            -max_len=65536 -print_final_stats=1 -artifact_prefix="$found/" "$work" >>"$log" 2>&1
        [ $? -eq 0 ] && break
    done
}

for name in "${TARGETS[@]}"; do
    run_target "$name" &
done
wait

status=0
printf '%-12s %14s %9s\n' target executions findings
for name in "${TARGETS[@]}"; do
    executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$BUILD/logs/$name.log" |
        awk '{ sum += $2 } END { print sum + 0 }')
    # Crashes, hangs, memory exhaustion and leaks; slow units are only hints.
    findings=$(find "$BUILD/findings/$name" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
        -o -name 'leak-*' \) | wc -l)
    printf '%-12s %14s %9s\n' "$name" "$executions" "$findings"
    [ "$findings" -gt 0 ] && status=1
done
exit $status
