#!/usr/bin/env bash
# Builds the fuzz preset's targets and runs each in turn for SECONDS (default 60), seeded from the
# test files. What a target finds (crashes, time-outs, memory blow-ups) is kept under
# fuzz/findings/<target>/; the growing corpus under build/fuzz/corpus/<target>/. Prints a table of
# the runs at the end.
# Usage: scripts/fuzz.sh [--no-build] [SECONDS] [TARGET...]   (targets: text, html, ... as below)
set -euo pipefail
cd "$(dirname "$0")/.."

build=1
if [[ ${1:-} == --no-build ]]; then
    build=0
    shift
fi
seconds=${1:-60}
[[ $# -gt 0 ]] && shift
all=(text fixedwidth html xml docx xlsx xls dbase paradox worksheet sqlite access pagematch bodydecoder)
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=("${all[@]}")

# The test files each target is seeded from, by the ending of their names.
seed_endings() {
    case $1 in
    text | fixedwidth) echo "csv txt" ;;
    html | pagematch | bodydecoder) echo "html htm" ;;
    xml) echo "xml" ;;
    docx) echo "docx" ;;
    xlsx) echo "xlsx" ;;
    xls) echo "xls" ;;
    dbase) echo "dbf" ;;
    paradox) echo "db" ;;
    worksheet) echo "wk1 wks wq1" ;;
    sqlite) echo "sqlite" ;;
    access) echo "mdb accdb" ;;
    esac
}

if [[ $build -eq 1 ]]; then
    scripts/install-packages.sh scripts/debian-packages.txt scripts/debian-packages-fuzz.txt
    cmake --preset fuzz >/dev/null
    cmake --build build/fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

results=()
for target in "${targets[@]}"; do
    program=build/fuzz/fuzz/fuzz_$target
    corpus=build/fuzz/corpus/$target
    findings=fuzz/findings/$target
    mkdir -p "$corpus" "$findings"
    for ending in $(seed_endings "$target"); do
        find tests/data -type f -name "*.$ending" -size -1M -exec cp -n {} "$corpus/" \;
    done
    if [[ $target == access && -z $(ls -A "$corpus") ]]; then
        # No Access database is in the tests; the smallest file that passes the checks before
        # the library is handed the file: the signature, a known version, three whole pages.
        python3 -c 'import sys; p=bytearray(3*4096); p[0:4]=b"\0\1\0\0"; p[4:19]=b"Standard Jet DB"; p[0x14]=1; p[2*4096]=2; sys.stdout.buffer.write(p)' >"$corpus/minimal.mdb"
    fi
    before=$(find "$findings" -type f | wc -l)
    log=build/fuzz/fuzz-$target.log
    echo "== $target: $seconds s"
    # Fork mode goes on after a finding; each is kept in $findings.
    "$program" "$corpus" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -artifact_prefix="$findings/" \
        >"$log" 2>&1 || true
    after=$(find "$findings" -type f | wc -l)
    # The last status line of the fork mode: "#RUNS: cov: ... exec/s N ...".
    status=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1 || true)
    runs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$status")
    speed=$(sed -E 's/.*exec\/s ([0-9]+).*/\1/' <<<"$status")
    results+=("$(printf '%-12s %8s %12s %8s %9s' "$target" "$seconds" "${runs:-?}" "${speed:-?}" "$((after - before))")")
done

printf '%-12s %8s %12s %8s %9s\n' target seconds runs exec/s findings
printf '%s\n' "${results[@]}"
