#!/bin/bash
# bench-rights-filter.sh [BUILD_DIR] [IP] - a benchmark, not a test: provisions a test domain
# with 20,000 extra users (several minutes), opens an embedded product database whose first
# product holds 200 rights rows keyed CLINIC\bulkNNNNN (spread over the whole bulk OU) in the
# main window, logs in with the running account's Kerberos ticket and presses "Sök" over the
# whole domain and then with "Visa endast de som redan har rättigheter", three times each, and
# prints the best time of each and their ratio.
# Environment: BULK_USERS (default 20000), RIGHTS_ROWS (default 200, at most BULK_USERS),
# KEEP=1 leaves the domain running; AD_FOLDER=DIR uses a domain that start.sh already started in
# DIR (with enough bulk users) and leaves it running.
set -euo pipefail
HERE=$(dirname "$(realpath "$0")")
SRC=$(realpath "$HERE/../../..")
BUILD=$(realpath "${1:-$SRC/build}")
IP=${2:-127.0.0.46}
export BULK_USERS=${BULK_USERS:-20000}
ROWS=${RIGHTS_ROWS:-200}
TOOL=$BUILD/bin/bench_DomainSearch
for t in "$TOOL" "$BUILD/bin/libqmadactiveds.so"; do
    [ -e "$t" ] || { echo "build the targets bench_DomainSearch qmadactiveds in $BUILD first" >&2; exit 1; }
done
. "$SRC/tests/test-ad/bench-domain.sh"
bench_domain_up filter "$IP"
[ "$AD_BULK_USERS" -ge "$ROWS" ] || { echo "the domain has only $AD_BULK_USERS bulk users" >&2; exit 1; }

export QT_QPA_PLATFORM=offscreen QMAD_SOURCE_DIR=$SRC

# One process: a warm-up pair, then three measured pairs (login and database opening excluded).
"$TOOL" "$AD_DOMAIN" --server "$AD_LDAP_URI" --ca "$AD_CA_CERT" --rights "$ROWS" \
    --bulk "$AD_BULK_USERS" --repeat 4 > "$T/runs.out"
cat "$T/runs.out"
best() { grep "^$1:" "$T/runs.out" | tail -n +2 | sed 's/.* entries, \([0-9]*\) ms.*/\1/' | sort -n | head -1; }
whole=$(best search)
filtered=$(best filtered)
echo "whole domain: ${whole} ms; only accounts with rights ($ROWS rows): ${filtered} ms (best of 3)"
awk -v a="$filtered" -v b="$whole" 'BEGIN { printf "ratio filtered/whole: %.3f\n", a / b }'
