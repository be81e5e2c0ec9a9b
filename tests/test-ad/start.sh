#!/bin/bash
# start.sh TARGET_DIR IP - provisions a throw-away Samba Active Directory domain controller
# into TARGET_DIR, bound to the one loopback address IP, with its own TLS CA, a Kerberos KDC
# and the project's test accounts, and writes the connection facts to TARGET_DIR/connection.env.
# stop.sh TARGET_DIR stops it by its process id.
#
# Environment: BULK_USERS (default 2500) extra users bulkNNNNN in OU=Bulk, enough for several
# pages of a paged listing; MAX_RUNTIME (default 3600) seconds after which samba ends itself;
# BACKEND_STORE=tdb|mdb (default tdb) the database format of the domain (provision
# --backend-store): mdb loads 100,000 bulk users in about half the time.
# Knobs that make the domain behave like a production one (default off):
#   IDLE_TIMEOUT=N    the controller closes an LDAP connection idle for N s after its last reply
#                     (MaxConnIdleTime, 900 on Windows); a controller restart does the same;
#   DNS_NAMES_ONLY=1  the certificate names dc1.clinic.test only and there is no ldap/<IP>
#                     service name, as on a Windows controller: clients must use the host name
#                     (the domain's DNS server at IP resolves it; client/with-names.sh runs a
#                     command with a resolv.conf that points at it);
#   DEAD_DC=127.0.0.Y a second controller dc2.clinic.test at that address, where nothing may
#                     listen, in every SRV record of dc1 but the PDC one, with the same
#                     priority and a higher weight (DEAD_DC_WEIGHT, default 1000; dc1 has 100).
# Stall the controller with `kill -STOP -- -PID` (PID = AD_SAMBA_PID, samba's process group),
# crash it with `kill -KILL -- -PID`; restart.sh TARGET_DIR brings the same domain back.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 TARGET_DIR 127.0.0.X" >&2; exit 2; }
T=$(realpath -m "$1")
IP=$2
BULK_USERS=${BULK_USERS:-2500}
MAX_RUNTIME=${MAX_RUNTIME:-3600}
IDLE_TIMEOUT=${IDLE_TIMEOUT:-0}
DNS_NAMES_ONLY=${DNS_NAMES_ONLY:-0}
DEAD_DC=${DEAD_DC:-}
DEAD_DC_WEIGHT=${DEAD_DC_WEIGHT:-1000}
BACKEND_STORE=${BACKEND_STORE:-tdb}
REALM=CLINIC.TEST
REALM_LC=clinic.test
DOMAIN=CLINIC
DC=dc1
FQDN=$DC.$REALM_LC
BASE_DN=DC=clinic,DC=test
ADMIN_PASS='Adm1n!Passw0rd'
HERE=$(dirname "$(realpath "$0")")
# shellcheck source=samba-launch.sh
. "$HERE/samba-launch.sh"

die() { echo "test-ad start: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || die "must run as root (samba binds privileged ports)"
[[ $IP =~ ^127\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "IP must be a 127.x.x.x address (got $IP)"
[[ $IDLE_TIMEOUT =~ ^[0-9]+$ ]] || die "IDLE_TIMEOUT must be a number of seconds"
[[ $DNS_NAMES_ONLY =~ ^[01]$ ]] || die "DNS_NAMES_ONLY must be 0 or 1"
[[ $BACKEND_STORE =~ ^(tdb|mdb)$ ]] || die "BACKEND_STORE must be tdb or mdb"
[[ $BULK_USERS =~ ^[0-9]+$ ]] && [ "$BULK_USERS" -le 999999 ] || die "BULK_USERS must be a number up to 999999"
DEAD_FQDN=""
if [ -n "$DEAD_DC" ]; then
    [[ $DEAD_DC =~ ^127\.[0-9]+\.[0-9]+\.[0-9]+$ ]] && [ "$DEAD_DC" != "$IP" ] ||
        die "DEAD_DC must be another 127.x.x.x address (got $DEAD_DC)"
    [[ $DEAD_DC_WEIGHT =~ ^[0-9]+$ ]] && [ "$DEAD_DC_WEIGHT" -gt 100 ] || die "DEAD_DC_WEIGHT must exceed 100"
    DEAD_FQDN=dc2.$REALM_LC
fi
# Clients reach the controller by its address, or by its DNS name only.
if [ "$DNS_NAMES_ONLY" = 1 ]; then H=$FQDN; else H=$IP; fi
for tool in samba samba-tool ldapsearch kinit openssl /usr/bin/python3; do
    command -v "$tool" >/dev/null || die "missing $tool (packages: samba samba-ad-provision winbind ldap-utils krb5-user libsasl2-modules-gssapi-mit openssl)"
done

# A left-over instance of an earlier run in the same folder goes first.
if [ -e "$T/.qmad-test-ad" ]; then
    "$HERE/stop.sh" "$T" >/dev/null 2>&1 || true
    rm -rf "$T"
elif [ -e "$T" ] && [ -n "$(ls -A "$T")" ]; then
    die "$T is not empty and was not made by this script"
fi
mkdir -p "$T"/{etc,run,log,tls,client,state,cache}
touch "$T/.qmad-test-ad"

busy=$(ss -Hltn | awk -v ip="$IP" '{n=split($4,a,":"); p=a[n]; h=substr($4,1,length($4)-length(p)-1);
    if ((h==ip || h=="0.0.0.0" || h=="*") && p ~ /^(53|88|389|445|464|636|3268|3269)$/) print $4}' | tr '\n' ' ')
[ -z "$busy" ] || die "ports in use on $IP: $busy"
if [ -n "$DEAD_DC" ]; then
    busy=$(ss -Hltn | awk -v ip="$DEAD_DC" '{n=split($4,a,":"); p=a[n]; h=substr($4,1,length($4)-length(p)-1);
        if ((h==ip || h=="0.0.0.0" || h=="*") && p ~ /^(53|88|389|636|3268|3269)$/) print $4}' | tr '\n' ' ')
    [ -z "$busy" ] || die "DEAD_DC $DEAD_DC is not dead, listening: $busy"
fi

# TLS: the domain's own CA and a server certificate for the DC name, the realm and the IP.
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -subj "/CN=QMAD test CA $REALM" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$T/tls/ca.key" -out "$T/tls/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=$FQDN" -keyout "$T/tls/key.pem" \
    -out "$T/tls/server.csr" 2>/dev/null
SAN="DNS:$FQDN,DNS:$REALM_LC,DNS:$DC"
[ "$DNS_NAMES_ONLY" = 1 ] || SAN="$SAN,IP:$IP"
printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "$SAN" > "$T/tls/server.ext"
openssl x509 -req -sha256 -days 30 -in "$T/tls/server.csr" -CA "$T/tls/ca.pem" -CAkey "$T/tls/ca.key" \
    -CAcreateserial -extfile "$T/tls/server.ext" -out "$T/tls/cert.pem" 2>/dev/null
# A second CA that signed nothing here: the wrong CA for the verification tests.
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -subj "/CN=QMAD unrelated CA" \
    -keyout "$T/tls/other-ca.key" -out "$T/tls/other-ca.pem" 2>/dev/null
chmod 600 "$T"/tls/*.key "$T/tls/key.pem"

CONF=$T/etc/smb.conf
cat > "$CONF" <<EOF
[global]
	netbios name = ${DC^^}
	workgroup = $DOMAIN
	realm = $REALM
	server role = active directory domain controller
	private dir = $T/private
	lock dir = $T
	state directory = $T/state
	cache directory = $T/cache
	binddns dir = $T/bind-dns
	pid directory = $T/run
	ncalrpc dir = $T/run/ncalrpc
	winbindd socket directory = $T/run/winbindd
	ntp signd socket directory = $T/run/ntp_signd
	log file = $T/log/log.%m
	logging = file
	interfaces = $IP/8
	bind interfaces only = yes
	disable netbios = yes
	server services = -nbt -wrepl -dnsupdate
	dns update command = /bin/true
	spn update command = /bin/true
	tls enabled = yes
	tls keyfile = $T/tls/key.pem
	tls certfile = $T/tls/cert.pem
	tls cafile = $T/tls/ca.pem
	ldap server require strong auth = allow_sasl_over_tls

[sysvol]
	path = $T/state/sysvol
	read only = no

[netlogon]
	path = $T/state/sysvol/$REALM_LC/scripts
	read only = no
EOF
samba-tool domain provision --targetdir="$T" --realm="$REALM" --domain="$DOMAIN" --host-name="$DC" \
    --host-ip="$IP" --adminpass="$ADMIN_PASS" --dns-backend=SAMBA_INTERNAL --server-role=dc \
    --backend-store="$BACKEND_STORE" \
    > "$T/log/provision.log" 2>&1 || { tail -20 "$T/log/provision.log" >&2; die "provision failed"; }
echo "$(date +%T) provisioned" >> "$T/log/phases"

/usr/bin/python3 "$HERE/accounts.py" "$CONF" "$IP" "$BULK_USERS" "$DNS_NAMES_ONLY" \
    > "$T/log/accounts.log" 2>&1 ||
    { tail -20 "$T/log/accounts.log" >&2; die "creating the test accounts failed"; }
echo "$(date +%T) accounts ($BULK_USERS bulk users, $BACKEND_STORE)" >> "$T/log/phases"
# The controller's own service names (ldap/dc1.clinic.test, ...), which a running dnsupdate
# task would add.
samba_spnupdate -s "$CONF" > "$T/log/spnupdate.log" 2>&1 || true
if [ "$IDLE_TIMEOUT" -gt 0 ] || [ -n "$DEAD_DC" ]; then
    /usr/bin/python3 "$HERE/faults.py" "$CONF" "$IDLE_TIMEOUT" "$FQDN" "$DEAD_DC" "$DEAD_FQDN" \
        "$DEAD_DC_WEIGHT" > "$T/log/faults.log" 2>&1 ||
        { tail -20 "$T/log/faults.log" >&2; die "setting the fault knobs failed"; }
    echo "$(date +%T) faults" >> "$T/log/phases"
fi

cat > "$T/client/krb5.conf" <<EOF
[libdefaults]
	default_realm = $REALM
	dns_lookup_realm = false
	dns_lookup_kdc = false
	rdns = false
	dns_canonicalize_hostname = false
[realms]
	$REALM = {
		kdc = $IP
	}
[domain_realm]
	.$REALM_LC = $REALM
	$REALM_LC = $REALM
EOF
# Name resolution through the domain's DNS server without changing this machine: with-names.sh
# runs one command in a private mount namespace where client/resolv.conf is /etc/resolv.conf.
printf 'search %s\nnameserver %s\n' "$REALM_LC" "$IP" > "$T/client/resolv.conf"
cat > "$T/client/with-names.sh" <<EOF
#!/bin/sh
# with-names.sh COMMAND [ARGS...]: runs COMMAND (as root) with $REALM_LC resolvable through
# its DNS server $IP, as on a domain member; nothing outside the command changes.
[ \$# -gt 0 ] || { echo "usage: \$0 COMMAND [ARGS...]" >&2; exit 2; }
exec unshare --mount --propagation private -- sh -c 'mount --bind "\$0" /etc/resolv.conf && exec "\$@"' "$T/client/resolv.conf" "\$@"
EOF
chmod 755 "$T/client/with-names.sh"

launch_samba "$T"
PID=$SAMBA_PID
wait_for_samba "$T" "$IP" "$FQDN" || die "the controller did not start"

# Three bad passwords lock dave out (a real lockout, as the domain's policy makes it). The
# certificate is not checked here: it may name the host only.
for i in 1 2 3; do
    LDAPTLS_REQCERT=never ldapsearch -x -H "ldaps://$IP" -D "dave@$REALM_LC" -w 'not his' \
        -s base -b '' >/dev/null 2>&1 || true
done
if [ -n "$DEAD_DC" ]; then
    ! timeout 3 bash -c "exec 3<>/dev/tcp/$DEAD_DC/389" 2>/dev/null || die "something answers on $DEAD_DC:389"
fi

umask 077
cat > "$T/connection.env" <<EOF
AD_IP=$IP
AD_LDAP_URI=ldap://$H
AD_LDAPS_URI=ldaps://$H
AD_BASE_DN=$BASE_DN
AD_REALM=$REALM
AD_DOMAIN=$DOMAIN
AD_DNS_DOMAIN=$REALM_LC
AD_DC_FQDN=$FQDN
AD_CA_CERT=$T/tls/ca.pem
AD_OTHER_CA_CERT=$T/tls/other-ca.pem
AD_KRB5_CONFIG=$T/client/krb5.conf
AD_ADMIN_USER=Administrator
AD_ADMIN_PASSWORD=$ADMIN_PASS
AD_ALICE_PASSWORD=Al1ce!Passw0rd
AD_ASA_PASSWORD=Ås4!Passw0rd
AD_WRONGPW_USERS=mallory,trudy,victor
AD_WRONGPW_PASSWORD=Wr0ng!Passw0rd
AD_BULK_USERS=$BULK_USERS
AD_BACKEND_STORE=$BACKEND_STORE
AD_SAMBA_PID=$PID
AD_SMB_CONF=$CONF
AD_DIR=$T
AD_DNS_SERVER=$IP
AD_WITH_NAMES=$T/client/with-names.sh
AD_DNS_NAMES_ONLY=$DNS_NAMES_ONLY
AD_LDAP_IDLE_TIMEOUT=$([ "$IDLE_TIMEOUT" -gt 0 ] && echo "$IDLE_TIMEOUT" || echo 900)
AD_DEAD_DC_FQDN=$DEAD_FQDN
AD_DEAD_DC_IP=$DEAD_DC
EOF
echo "test-ad: $REALM ($DOMAIN) on $IP, samba pid $PID, facts in $T/connection.env" \
    "(idle limit $IDLE_TIMEOUT s, names only $DNS_NAMES_ONLY, dead controller ${DEAD_DC:-none})"
