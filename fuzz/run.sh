#!/usr/bin/env bash
# Runs each fuzz target for a time budget, from its seed corpus, two at a time.
#   fuzz/run.sh BUILD_DIR SECONDS [TARGET...]      (targets: all by default)
# FUZZ_FLAGS adds libFuzzer options (e.g. FUZZ_FLAGS=-jobs=2).
# New inputs go to BUILD_DIR/fuzz-work/TARGET/corpus, findings (crash-*,
# leak-*, timeout-*) beside it; the seed corpus in the tree is only read. A
# finding fails the run, with the end of the target's log shown.
set -uo pipefail
root=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=$2
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(walk pem signature codecs writer record keys pathval inspect ocsp crl acme)

declare -A dict=([walk]=der [pem]=pem [signature]=der [codecs]=codecs [writer]=der [record]=der
    [keys]=keys [pathval]=der [inspect]=der [ocsp]=der [crl]=der [acme]=json)
# The codecs treat a text group by group: long texts add time, not paths.
declare -A max_len=([codecs]=512)
# Two targets run at a time, one per core; FUZZ_PARALLEL changes that.
parallel=${FUZZ_PARALLEL:-2}

run_target() {
    local t=$1 work=$build/fuzz-work/$1
    mkdir -p "$work/corpus"
    local log=$work/log.txt start rc runs speed cov
    start=$(date +%s)
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -dict="$root/dict/${dict[$t]}.dict" -artifact_prefix="$work/" \
        ${max_len[$t]:+-max_len=${max_len[$t]}} ${FUZZ_FLAGS:-} \
        "$work/corpus" "$root/corpus/$t" >"$log" 2>&1
    rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
    {
        echo "fuzz_$t: ${runs:-?} runs, ${speed:-?} exec/s, ${cov:-cov: ?}, $(($(date +%s) - start)) s"
        if [ $rc -ne 0 ]; then
            echo "fuzz_$t FAILED (exit $rc); its log ends:"
            tail -n 60 "$log"
            ls "$work" | grep -E '^(crash|leak|timeout|oom|slow-unit)-' || true
        fi
    } >"$work/summary.txt"
    return $rc
}

for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n; done
    run_target "$t" &
done
wait

passed=0
failed=0
for t in "${targets[@]}"; do
    cat "$build/fuzz-work/$t/summary.txt"
    if grep -q "^fuzz_$t FAILED" "$build/fuzz-work/$t/summary.txt"; then
        failed=$((failed + 1))
    else
        passed=$((passed + 1))
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ $failed -eq 0 ]
