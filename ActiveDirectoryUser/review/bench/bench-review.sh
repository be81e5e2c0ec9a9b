#!/bin/bash
# bench-review.sh [BUILD_DIR] [IP] - a benchmark, not a test: provisions a test domain with
# 20,000 extra users (several minutes), makes an embedded database whose five rights tables hold
# 2,000 rows keyed CLINIC\bulkNNNNN (spread over the whole OU and over the five products), then
# times qmad-review (it fills the whole review: the database rows and the directory facts of
# every keyed account) and bench_ReviewWindow (the review window filled in, table and chart
# included) against one bare paged ldapsearch that returns the same 2,000 accounts with the same
# attributes, and prints the times and their ratios (whole processes: connecting, the Kerberos
# bind and, for the window, starting Qt included).
# The ldapsearch asks with one filter that ORs all the names, paged 1000 (the review asks in
# batches of 400 names).
# Environment: BULK_USERS (default 20000), RIGHTS_ROWS (default 2000, at most BULK_USERS),
# KEEP=1 leaves the domain running; AD_FOLDER=DIR uses a domain that start.sh already started in
# DIR (with enough bulk users) and leaves it running.
set -euo pipefail
HERE=$(dirname "$(realpath "$0")")
SRC=$(realpath "$HERE/../../..")
BUILD=$(realpath "${1:-$SRC/build}")
IP=${2:-127.0.0.81}
export BULK_USERS=${BULK_USERS:-20000}
ROWS=${RIGHTS_ROWS:-2000}
REVIEW=$BUILD/bin/qmad-review
WINDOW=$BUILD/bin/bench_ReviewWindow
DBSCRIPT=$BUILD/bin/qmad-dbscript
for t in "$REVIEW" "$WINDOW" "$DBSCRIPT" "$BUILD/bin/libqmadactiveds.so"; do
    [ -e "$t" ] || { echo "build the targets qmad-review bench_ReviewWindow qmad-dbscript qmadactiveds in $BUILD first" >&2; exit 1; }
done
[ "$ROWS" -le "$BULK_USERS" ] || { echo "RIGHTS_ROWS must not exceed BULK_USERS" >&2; exit 2; }
. "$SRC/tests/test-ad/bench-domain.sh"
bench_domain_up review "$IP"
now() { date +%s%N; }
[ "$AD_BULK_USERS" -ge "$ROWS" ] || { echo "the domain has only $AD_BULK_USERS bulk users" >&2; exit 1; }

# The accounts with rows: every (BULK_USERS / ROWS)-th bulk user, so they lie all over the OU.
STEP=$(( AD_BULK_USERS / ROWS ))
names() { for ((i = 1; i <= ROWS; i++)); do printf 'bulk%05d\n' $(( i * STEP )); done; }
TABLES=(QUILLMORADACCESS QUILLMORTS32ADACCESS QUILLMORYVADACCESS QUILLMORLM32ADACCESS QUILLMORSTENADACCESS)

# The embedded server: the five rights tables as the program creates them, round-robin rows.
{
    for tab in "${TABLES[@]}"; do
        cat <<EOF
CREATE TABLE dbo.$tab (
	ADUSERORGROUPNAME varchar (255) NOT NULL ,
	QMUSERTYPE varchar (10) NOT NULL ,
	QMWRITEACCESS varchar (1) NOT NULL ,
	QMSIGNRIGHTS varchar (1) NOT NULL ,
	CONSTRAINT PK_$tab PRIMARY KEY  CLUSTERED
	(
    ADUSERORGROUPNAME
	)
)
GO
ALTER TABLE $tab
 ADD READONLYPRESENTATION varchar(1) NULL,
 WRITEONLYPRESENTATION varchar(1) NULL,
 WRITEONLYDICOMDIR varchar(1) NULL,
 READONLYDICOMDIR varchar(1) NULL,
 DELETEDICOMDIR varchar(1) NULL,
 DELETEPROCESSING varchar(1) NULL,
 DELETEPRESENTATION varchar(1) NULL
GO
EOF
    done
    n=0
    while read -r name; do
        tab=${TABLES[$(( n % 5 ))]}
        echo "INSERT INTO $tab (ADUSERORGROUPNAME, QMUSERTYPE, QMWRITEACCESS, QMSIGNRIGHTS, DELETEDICOMDIR) VALUES ('$AD_DOMAIN\\$name', 'Ordinary', 'T', 'F', 'T');"
        n=$(( n + 1 ))
        [ $(( n % 200 )) = 0 ] && echo GO
    done < <(names)
    echo GO
} > "$T/rights.sql"
mkdir -p "$T/server"
"$DBSCRIPT" "$T/server" BENCH "$T/rights.sql" >/dev/null

printf '[Directory]\nServer.%s=%s\nServer.%s=%s\nCAFile=%s\nDNSServer=%s\n' "$AD_DOMAIN" \
    "$AD_LDAP_URI" "$AD_DNS_DOMAIN" "$AD_LDAP_URI" "$AD_CA_CERT" "$AD_IP" > "$T/review.ini"

FILTER="(|$(names | sed 's/.*/(sAMAccountName=&)/' | tr -d '\n'))"
ATTRS='sAMAccountName objectClass displayName groupType userAccountControl msDS-User-Account-Control-Computed accountExpires pwdLastSet'

run_ldapsearch() {
    ldapsearch -LLL -Q -Y GSSAPI -H "$AD_LDAP_URI" -b "$AD_BASE_DN" -E pr=1000/noprompt \
        "$FILTER" $ATTRS | grep -c '^sAMAccountName:'
}
# Exit status 1 only says that some lines are problems (bulk users have no password).
run_review() {
    local s=0
    "$REVIEW" --server "$T/server" --database BENCH --domain "$AD_DOMAIN" \
        --settings "$T/review.ini" > "$T/review.out" 2> "$T/review.err" || s=$?
    [ $s -le 1 ] || { cat "$T/review.err" >&2; exit 1; }
    # A heading line, the lines, the summary.
    echo $(( $(grep -vc '^# ' "$T/review.out") - 1 ))
}

run_window() {
    QT_QPA_PLATFORM=offscreen "$WINDOW" "$T/server" BENCH "$AD_DOMAIN" "$T/review.ini" \
        2>/dev/null | grep '^window:'
}

# One warm-up each, then the measured runs (all include connecting and the Kerberos bind).
run_ldapsearch >/dev/null; run_review >/dev/null; run_window >/dev/null
best_ldap=0; best_tool=0; best_window=0; all_ldap=""; all_tool=""; all_window=""; window=""
for i in 1 2 3; do
    a=$(now); n=$(run_ldapsearch); b=$(now)
    ms=$(( (b - a) / 1000000 )); all_ldap="$all_ldap $ms"
    { [ $best_ldap = 0 ] || [ $ms -lt $best_ldap ]; } && best_ldap=$ms
    a=$(now); lines=$(run_review); b=$(now)
    ms=$(( (b - a) / 1000000 )); all_tool="$all_tool $ms"
    { [ $best_tool = 0 ] || [ $ms -lt $best_tool ]; } && best_tool=$ms
    a=$(now); line=$(run_window); b=$(now)
    ms=$(( (b - a) / 1000000 )); all_window="$all_window $ms"
    { [ $best_window = 0 ] || [ $ms -lt $best_window ]; } && { best_window=$ms; window=$line; }
done
rss=""
[ -x /usr/bin/time ] && rss=$(/usr/bin/time -f '%M' "$REVIEW" --server "$T/server" --database BENCH \
    --domain "$AD_DOMAIN" --settings "$T/review.ini" 2>&1 >/dev/null | tail -1)
echo "accounts: ldapsearch $n; review lines $lines ($(tail -1 "$T/review.out"))"
echo "bare paged ldapsearch: ${best_ldap} ms (best of 3, whole process; runs:$all_ldap)"
echo "qmad-review: ${best_tool} ms (best of 3, whole process; runs:$all_tool)${rss:+, peak memory ${rss} KiB}"
echo "review window: ${best_window} ms (best of 3, whole process; runs:$all_window; $window)"
awk -v a="$best_tool" -v b="$best_ldap" 'BEGIN { printf "ratio review/ldapsearch: %.2f\n", a / b }'
awk -v a="$best_window" -v b="$best_ldap" 'BEGIN { printf "ratio window/ldapsearch: %.2f\n", a / b }'
