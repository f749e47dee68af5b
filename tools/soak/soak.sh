#!/usr/bin/env bash
# The soak and fault campaign, run by ./dev soak [MINUTES] once the plain,
# AddressSanitizer and ThreadSanitizer builds are made:
#   the monkey on the plain build for three quarters of the time (four lanes),
#   beside it the monkey under ASan, then under TSan (a third of the time each),
#   then the killed saves (1000, or 50 a minute for a shorter run) and the
#   full-disk and write-error cases, with key scripts that add a connection
#   and then change its dial attempts at every save.
# Every part prints its figures; the exit code is 0 only when all passed.
set -uo pipefail
cd "$(dirname "$0")/../.."
minutes=${1:-60}
out=${SOAK_DIR:-build/soak}
rm -rf "$out"
mkdir -p "$out"
seed=${SOAK_SEED:-$(( $(od -An -N4 -tu4 /dev/urandom) ))}
plain_min=$(awk "BEGIN { print $minutes * 0.75 }")
sanitizer_min=$(awk "BEGIN { print $minutes / 3 }")
# Short soaks play shorter runs, so that none outlasts the time by much.
chunk=$(awk "BEGIN { print ($minutes < 10 ? 150 : 600) }")
kills=$(awk "BEGIN { k = int($minutes * 50); print (k > 1000 ? 1000 : (k < 100 ? 100 : k)) }")
echo "soak: $minutes min, seed $seed, files in $out"

build/bin/korvant-monkey --seed "$seed" --lanes 4 --minutes "$plain_min" --max-chunk "$chunk" \
    --dir "$out/plain" \
    >"$out/plain.log" 2>&1 &
plain=$!
(
    build-asan/bin/korvant-monkey --seed "$seed" --lanes 2 --minutes "$sanitizer_min" \
        --max-chunk "$chunk" --no-memory-check --ms-per-key 200 --dir "$out/asan" \
        --env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
        --env UBSAN_OPTIONS=print_stacktrace=1 >"$out/asan.log" 2>&1
    asan=$?
    build-tsan/bin/korvant-monkey --seed "$seed" --lanes 2 --minutes "$sanitizer_min" \
        --max-chunk "$chunk" --no-memory-check --ms-per-key 200 --dir "$out/tsan" \
        --env TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 >"$out/tsan.log" 2>&1
    tsan=$?
    exit $(( asan || tsan ))
) &
sanitized=$!

failed=0
wait $plain || failed=1
wait $sanitized || failed=1
keys="--setup tools/soak/kill_setup.keys --script tools/soak/kill_change.keys"
build/bin/korvant-faults kills --count "$kills" --seed "$seed" $keys --dir "$out/faults" \
    >"$out/kills.log" 2>&1 || failed=1
build/bin/korvant-faults disk $keys --dir "$out/faults" >"$out/disk.log" 2>&1 || failed=1

for part in plain asan tsan; do
    echo "soak: $part: $(grep "monkey: seed .*:" "$out/$part.log" | tail -1 | sed 's/^monkey: //')"
    grep "monkey: lane" "$out/$part.log" | head -5
done
cat "$out/kills.log" "$out/disk.log"
if [ $failed -eq 0 ]; then
    echo "soak: passed"
else
    echo "soak: FAILED (logs in $out)"
fi
exit $failed
