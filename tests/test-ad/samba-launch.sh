# Sourced by start.sh and restart.sh: the one way the test domain's samba is started and
# waited for.

# launch_samba DIR: starts the controller provisioned in DIR in a session of its own (so
# stop.sh can find the whole instance), ending itself at the latest after MAX_RUNTIME (default
# 3600) seconds. Its process id goes to DIR/samba.pid and SAMBA_PID.
launch_samba() {
    local dir=$1
    rm -f "$dir/run/samba.pid"
    setsid samba -s "$dir/etc/smb.conf" -F --debug-stdout -d 1 \
        --maximum-runtime="${MAX_RUNTIME:-3600}" </dev/null >> "$dir/log/samba.out" 2>&1 &
    SAMBA_PID=$!
    echo "$SAMBA_PID" > "$dir/samba.pid"
}

# samba_serves IP FQDN: LDAP over TLS (the certificate is not checked: it may name the host
# only) and the domain's DNS server, through which clients find the controller, both answer.
samba_serves() {
    LDAPTLS_REQCERT=never ldapsearch -x -H "ldaps://$1" -s base -b '' -l 2 -o nettimeout=2 \
        defaultNamingContext >/dev/null 2>&1 || return 1
    /usr/bin/python3 - "$1" "$2" <<'PYEOF' >/dev/null 2>&1
import sys, dns.resolver
r = dns.resolver.Resolver(configure=False); r.nameservers = [sys.argv[1]]; r.lifetime = 2
r.resolve(sys.argv[2], "A")
PYEOF
}

# wait_for_samba DIR IP FQDN: waits until the samba of launch_samba serves (a listener left in
# TIME_WAIT may delay a bind for a moment: up to a minute and more). Fails, saying why, when
# samba ends or it does not come.
wait_for_samba() {
    local dir=$1 ip=$2 fqdn=$3 i
    for i in $(seq 1 600); do
        if ! kill -0 "$SAMBA_PID" 2>/dev/null; then
            tail -20 "$dir/log/samba.out" >&2
            echo "test-ad: samba ended during start-up" >&2
            return 1
        fi
        samba_serves "$ip" "$fqdn" && return 0
        sleep 0.1
    done
    echo "test-ad: LDAPS or DNS on $ip did not answer (log: $dir/log/samba.out)" >&2
    return 1
}
