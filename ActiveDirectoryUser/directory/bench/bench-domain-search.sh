#!/bin/bash
# bench-domain-search.sh [BUILD_DIR] [IP] - a benchmark, not a test: provisions a test domain
# with 20,000 extra users (several minutes), then lists it through the main window ("Logga in"
# with the running account's Kerberos ticket, "Sök" with an empty search text) and through a
# bare paged ldapsearch of the same attributes, and prints both times and their ratio.
# Environment: BULK_USERS (default 20000), KEEP=1 leaves the domain running.
set -euo pipefail
HERE=$(dirname "$(realpath "$0")")
ROOT=$(realpath "$HERE/../../..")
BUILD=$(realpath "${1:-$ROOT/build}")
IP=${2:-127.0.0.45}
export BULK_USERS=${BULK_USERS:-20000}
TOOL=$BUILD/bin/bench_DomainSearch
[ -x "$TOOL" ] || { echo "build the target bench_DomainSearch in $BUILD first" >&2; exit 1; }
T=$(mktemp -d /tmp/qmad-bench-search.XXXXXX)
cleanup() { [ "${KEEP:-0}" = 1 ] || { "$ROOT/tests/test-ad/stop.sh" "$T/ad" >/dev/null 2>&1; rm -rf "$T"; }; }
trap cleanup EXIT

now() { date +%s%N; }
t0=$(now)
"$ROOT/tests/test-ad/start.sh" "$T/ad" "$IP" >/dev/null
echo "provisioned $BULK_USERS bulk users in $(( ($(now) - t0) / 1000000000 )) s"
set -a; . "$T/ad/connection.env"; set +a

export KRB5_CONFIG=$AD_KRB5_CONFIG KRB5CCNAME=FILE:$T/krb5cc
printf '%s\n' "$AD_ALICE_PASSWORD" | kinit "alice@$AD_REALM" >/dev/null
printf 'SASL_NOCANON on\nREFERRALS off\n' > "$T/ldap.conf"
export LDAPCONF=$T/ldap.conf LDAPRC=/dev/null QT_QPA_PLATFORM=offscreen

# Users and groups (not computers), with what the account tree shows of them.
FILTER='(|(sAMAccountType=805306368)(sAMAccountType=268435456)(sAMAccountType=268435457)(sAMAccountType=536870912)(sAMAccountType=536870913))'
ATTRS='sAMAccountName sAMAccountType displayName userAccountControl msDS-User-Account-Control-Computed groupType'

run_ldapsearch() {
    ldapsearch -LLL -Q -Y GSSAPI -H "$AD_LDAP_URI" -b "$AD_BASE_DN" -E pr=1000/noprompt \
        "$FILTER" $ATTRS | grep -c '^sAMAccountName:'
}
# Login and search in one process, as an administrator does it.
run_window() { "$TOOL" "$AD_DOMAIN" --server "$AD_LDAP_URI" --ca "$AD_CA_CERT"; }

run_ldapsearch >/dev/null; run_window >/dev/null   # warm-up
best_ldap=0; best_window=0; out=""
for i in 1 2 3; do
    a=$(now); n=$(run_ldapsearch); b=$(now)
    ms=$(( (b - a) / 1000000 )); { [ $best_ldap = 0 ] || [ $ms -lt $best_ldap ]; } && best_ldap=$ms
    a=$(now); line=$(run_window); b=$(now)
    ms=$(( (b - a) / 1000000 )); { [ $best_window = 0 ] || [ $ms -lt $best_window ]; } && { best_window=$ms; out=$line; }
done
rss=""
[ -x /usr/bin/time ] && rss=$(/usr/bin/time -f '%M' "$TOOL" "$AD_DOMAIN" --server "$AD_LDAP_URI" \
    --ca "$AD_CA_CERT" 2>&1 >/dev/null | tail -1)
echo "objects: ldapsearch $n; window: $out"
echo "bare paged ldapsearch:          ${best_ldap} ms (best of 3, whole process)"
echo "window login + Sök (whole run): ${best_window} ms (best of 3, whole process)${rss:+, peak memory ${rss} KiB}"
awk -v a="$best_window" -v b="$best_ldap" 'BEGIN { printf "ratio window/ldapsearch: %.2f\n", a / b }'
