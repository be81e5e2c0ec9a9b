#!/bin/bash
# bench-list-domain.sh [BUILD_DIR] [IP] [layer|window] - a benchmark, not a test: provisions a
# test domain with 20,000 extra users (several minutes), lists it through the tool and through a
# bare paged ldapsearch of the same attributes, and prints both times and their ratio.
#   layer:  adsi_list_domain binds and reads every user through the directory binding layer,
#           as the account tree does;
#   window: bench_DomainSearch logs in on the main window ("Logga in" with the running
#           account's Kerberos ticket) and presses "Sök" with an empty search text.
# Environment: BULK_USERS (default 20000), KEEP=1 leaves the domain running; AD_FOLDER=DIR uses
# a domain that start.sh already started in DIR (with enough bulk users) and leaves it running.
set -euo pipefail
HERE=$(dirname "$(realpath "$0")")
BUILD=$(realpath "${1:-$HERE/../../build}")
IP=${2:-127.0.0.44}
MODE=${3:-layer}
case $MODE in
    layer) TOOL=$BUILD/bin/adsi_list_domain; LABEL="through the layer" ;;
    window) TOOL=$BUILD/bin/bench_DomainSearch; LABEL="window login + Sök"
        export QT_QPA_PLATFORM=offscreen ;;
    *) echo "usage: $0 [BUILD_DIR] [IP] [layer|window]" >&2; exit 2 ;;
esac
export BULK_USERS=${BULK_USERS:-20000}
[ -x "$TOOL" ] || { echo "build the target $(basename "$TOOL") in $BUILD first" >&2; exit 1; }
. "$HERE/bench-domain.sh"
bench_domain_up ad "$IP"
now() { date +%s%N; }

# Users and groups (not computers), with what the account tree shows of them.
FILTER='(|(sAMAccountType=805306368)(sAMAccountType=268435456)(sAMAccountType=268435457)(sAMAccountType=536870912)(sAMAccountType=536870913))'
ATTRS='sAMAccountName sAMAccountType displayName userAccountControl msDS-User-Account-Control-Computed groupType'

run_ldapsearch() {
    ldapsearch -LLL -Q -Y GSSAPI -H "$AD_LDAP_URI" -b "$AD_BASE_DN" -E pr=1000/noprompt \
        "$FILTER" $ATTRS | grep -c '^sAMAccountName:'
}
run_tool() { "$TOOL" "$AD_DOMAIN" --server "$AD_LDAP_URI" --ca "$AD_CA_CERT"; }

# One warm-up each, then the measured runs (both include connecting and the Kerberos bind).
run_ldapsearch >/dev/null; run_tool >/dev/null
best_ldap=0; best_tool=0; out=""
for i in 1 2 3; do
    a=$(now); n=$(run_ldapsearch); b=$(now)
    ms=$(( (b - a) / 1000000 )); { [ $best_ldap = 0 ] || [ $ms -lt $best_ldap ]; } && best_ldap=$ms
    a=$(now); line=$(run_tool); b=$(now)
    ms=$(( (b - a) / 1000000 )); { [ $best_tool = 0 ] || [ $ms -lt $best_tool ]; } && { best_tool=$ms; out=$line; }
done
rss=""
[ -x /usr/bin/time ] && rss=$(/usr/bin/time -f '%M' "$TOOL" "$AD_DOMAIN" --server "$AD_LDAP_URI" \
    --ca "$AD_CA_CERT" 2>&1 >/dev/null | tail -1)
echo "objects: ldapsearch $n; $MODE: $out"
echo "bare paged ldapsearch: ${best_ldap} ms (best of 3, whole process)"
echo "$LABEL: ${best_tool} ms (best of 3, whole process)${rss:+, peak memory ${rss} KiB}"
awk -v a="$best_tool" -v b="$best_ldap" -v m="$MODE" 'BEGIN { printf "ratio %s/ldapsearch: %.2f\n", m, a / b }'
