# bench-domain.sh - sourced by the benchmarks that need a big test domain (not run by itself).
#
#   bench_domain_up NAME IP
#
# Makes a temporary folder T (/tmp/qmad-bench-NAME.XXXXXX) and brings up a test domain: with
# AD_FOLDER=DIR the one start.sh already started in DIR (left running), otherwise a new one with
# BULK_USERS extra users at IP (several minutes for 20,000). Then it exports the domain's facts
# (connection.env), a Kerberos ticket of alice (KRB5_CONFIG, KRB5CCNAME) and a client
# configuration for ldapsearch (LDAPCONF, LDAPRC), and sets AD to the domain's folder. An EXIT
# trap stops a domain it started and removes T, unless KEEP=1.
BENCH_DOMAIN_HERE=$(dirname "$(realpath "${BASH_SOURCE[0]}")")

bench_domain_cleanup() {
    if [ -z "${AD_FOLDER:-}" ] && [ "${KEEP:-0}" != 1 ]; then
        "$BENCH_DOMAIN_HERE/stop.sh" "$AD" >/dev/null 2>&1
    fi
    [ "${KEEP:-0}" = 1 ] || rm -rf "$T"
}

bench_domain_up() {
    T=$(mktemp -d "/tmp/qmad-bench-$1.XXXXXX")
    AD=${AD_FOLDER:-$T/ad}
    trap bench_domain_cleanup EXIT
    if [ -z "${AD_FOLDER:-}" ]; then
        local t0
        t0=$(date +%s)
        "$BENCH_DOMAIN_HERE/start.sh" "$AD" "$2" >/dev/null
        echo "provisioned $BULK_USERS bulk users in $(( $(date +%s) - t0 )) s"
    fi
    set -a
    # shellcheck disable=SC1091
    . "$AD/connection.env"
    set +a
    export KRB5_CONFIG=$AD_KRB5_CONFIG KRB5CCNAME=FILE:$T/krb5cc
    printf '%s\n' "$AD_ALICE_PASSWORD" | kinit "alice@$AD_REALM" >/dev/null
    printf 'SASL_NOCANON on\nREFERRALS off\n' > "$T/ldap.conf"
    export LDAPCONF=$T/ldap.conf LDAPRC=/dev/null
}
