#!/usr/bin/env bash
# Builds configurations other than ./test.sh's, each in a build folder of its own, and runs
# none of their tests or benchmarks. Every one must build warning-free under -Werror.
#
#   scripts/build-configs.sh [name...]      (no name: release, the one CI builds)
#
#   release          Release (-O3) with tests and benchmarks     build/rel
#   relwithdebinfo   RelWithDebInfo (-O2) with tests and benchmarks  build/relwithdebinfo
#   debug            Debug with tests and benchmarks, no sanitizers  build/debug
#   run              what ./run.sh builds: RelWithDebInfo, no tests, the program   build/release
#   bench            what bench/README.md builds: RelWithDebInfo, benchmarks, no tests  build/bench
#   all              every one of these (what CI builds)
#
# Where tests are built, their names are listed twice and must come out the same and
# printable (a parameter printed as its raw bytes or an address changes from run to run).
# ORV_BUILD_JOBS sets the number of compile jobs (default: the number of processors).
# ORV_DROP_BUILDS=1 removes each build folder once it has built and been checked (CI, where
# the disk holds one configuration's objects at a time, not all of them).
#
# Configurations with the same compiler flags share their object files through ccache:
# run and bench compile what relwithdebinfo compiled before them, in folders of their own.
# For that ccache takes paths relative to the checkout and leaves the build folder out of
# its hash (unless its own settings say otherwise), and each configuration says how long
# it took.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

JOBS=${ORV_BUILD_JOBS:-$(nproc)}
if command -v ccache >/dev/null; then
    base=$(ccache -k base_dir 2>/dev/null || true)
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-${base:-$PWD}}
    export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi

# build <folder> [--target <name>] <cmake arguments...>
build() {
    local dir=$1 target=()
    shift
    if [ "${1:-}" = --target ]; then
        target=(--target "$2")
        shift 2
    fi
    echo "== $dir: $* ${target[*]}"
    local start=$SECONDS
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$JOBS" "${target[@]}"
    echo "== $dir: built in $((SECONDS - start)) s"
}

# The test programs ctest knows in a build folder, as gtest_discover_tests wrote them down.
test_programs() {
    find "$1" -name '*_include.cmake' -exec grep -ho 'TEST_EXECUTABLE \[==\[[^]]*\]==\]' {} + |
        sed 's/^TEST_EXECUTABLE \[==\[//; s/\]==\]$//' | sort -u
}

check_test_names() {
    local dir=$1 scratch first second program
    scratch=$(mktemp -d)
    first=$scratch/first
    second=$scratch/second
    : >"$first"
    : >"$second"
    for program in $(test_programs "$dir"); do
        for list in "$first" "$second"; do
            (cd "$scratch" && ORV_DISPLAY=headless TMPDIR=$scratch "$program" --gtest_list_tests) >>"$list"
        done
    done
    local bad=0 unprintable
    if ! cmp -s "$first" "$second"; then
        echo "Test names differ from one listing to the next:"
        diff "$first" "$second" | head -20 || true
        bad=1
    fi
    unprintable=$(LC_ALL=C grep -n -e '[^ -~]' -e '-byte object <' "$first" || true)
    if [ -n "$unprintable" ]; then
        echo "$unprintable" | head -20
        echo "Test names above are not printable: give the parameter a PrintTo or a name generator."
        bad=1
    fi
    echo "$dir: $(grep -c '^  ' "$first") test names listed twice, the same and printable: $([ $bad = 0 ] && echo yes || echo no)"
    rm -rf "$scratch"
    return $bad
}

configs=("$@")
[ ${#configs[@]} -eq 0 ] && configs=(release)
[ "${configs[*]}" = all ] && configs=(release debug relwithdebinfo run bench)

for config in "${configs[@]}"; do
    case $config in
    release)
        build build/rel -DCMAKE_BUILD_TYPE=Release -DORV_SANITIZE=OFF -DORV_TESTS=ON -DORV_BENCH=ON
        check_test_names build/rel ;;
    relwithdebinfo)
        build build/relwithdebinfo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_SANITIZE=OFF -DORV_TESTS=ON -DORV_BENCH=ON
        check_test_names build/relwithdebinfo ;;
    debug)
        build build/debug -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=OFF -DORV_TESTS=ON -DORV_BENCH=ON
        check_test_names build/debug ;;
    run)
        build "${ORV_RUN_BUILD:-build/release}" --target orv -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_TESTS=OFF ;;
    bench)
        build build/bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_TESTS=OFF -DORV_BENCH=ON ;;
    *)
        echo "unknown configuration: $config (release, relwithdebinfo, debug, run, bench, all)" >&2
        exit 2 ;;
    esac
    if [ "${ORV_DROP_BUILDS:-0}" = 1 ]; then
        case $config in
        release) rm -rf build/rel ;;
        run) rm -rf "${ORV_RUN_BUILD:-build/release}" ;;
        *) rm -rf "build/$config" ;;
        esac
    fi
done
