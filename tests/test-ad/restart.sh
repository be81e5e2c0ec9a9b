#!/bin/bash
# restart.sh TARGET_DIR - starts the domain controller that start.sh provisioned there again,
# with its data (after a test crashed it with SIGKILL to its process group), and waits until
# LDAP answers. The new process id goes to TARGET_DIR/samba.pid, so stop.sh stops it as usual.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 TARGET_DIR" >&2; exit 2; }
T=$(realpath -m "$1")
HERE=$(dirname "$(realpath "$0")")
[ -e "$T/.qmad-test-ad" ] || { echo "test-ad restart: $T was not made by start.sh" >&2; exit 1; }
# Whatever is left of the old instance goes first (by its process id, as stop.sh does).
"$HERE/stop.sh" "$T" >/dev/null 2>&1 || true
IP=$(sed -n 's/^AD_IP=//p' "$T/connection.env")
MAX_RUNTIME=${MAX_RUNTIME:-3600}
rm -f "$T/run/samba.pid"
setsid samba -s "$T/etc/smb.conf" -F --debug-stdout -d 1 --maximum-runtime="$MAX_RUNTIME" \
    </dev/null >> "$T/log/samba.out" 2>&1 &
PID=$!
echo "$PID" > "$T/samba.pid"
FQDN=$(sed -n 's/^AD_DC_FQDN=//p' "$T/connection.env")
# LDAP and the domain's DNS server (clients find the controller through it) must both answer;
# a listener left in TIME_WAIT may delay a bind for a moment: give it up to a minute.
dns_answers() {
    /usr/bin/python3 - "$IP" "$FQDN" <<'PYEOF' >/dev/null 2>&1
import sys, dns.resolver
r = dns.resolver.Resolver(configure=False); r.nameservers = [sys.argv[1]]; r.lifetime = 2
r.resolve(sys.argv[2], "A")
PYEOF
}
for i in $(seq 1 600); do
    kill -0 "$PID" 2>/dev/null || { tail -20 "$T/log/samba.out" >&2; echo "test-ad restart: samba ended" >&2; exit 1; }
    ldapsearch -x -H "ldap://$IP" -s base -b '' -l 2 -o nettimeout=2 defaultNamingContext \
        >/dev/null 2>&1 && dns_answers && { echo "test-ad: samba restarted (pid $PID)"; exit 0; }
    sleep 0.1
done
echo "test-ad restart: LDAP or DNS on $IP did not answer" >&2
exit 1
