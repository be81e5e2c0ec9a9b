#!/bin/bash
# start.sh TARGET_DIR IP - provisions a throw-away Samba Active Directory domain controller
# into TARGET_DIR, bound to the one loopback address IP, with its own TLS CA, a Kerberos KDC
# and the project's test accounts, and writes the connection facts to TARGET_DIR/connection.env.
# stop.sh TARGET_DIR stops it by its process id.
#
# Environment: BULK_USERS (default 2500) extra users bulkNNNNN in OU=Bulk, enough for several
# pages of a paged listing; MAX_RUNTIME (default 3600) seconds after which samba ends itself.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 TARGET_DIR 127.0.0.X" >&2; exit 2; }
T=$(realpath -m "$1")
IP=$2
BULK_USERS=${BULK_USERS:-2500}
MAX_RUNTIME=${MAX_RUNTIME:-3600}
REALM=CLINIC.TEST
REALM_LC=clinic.test
DOMAIN=CLINIC
DC=dc1
FQDN=$DC.$REALM_LC
BASE_DN=DC=clinic,DC=test
ADMIN_PASS='Adm1n!Passw0rd'
HERE=$(dirname "$(realpath "$0")")

die() { echo "test-ad start: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || die "must run as root (samba binds privileged ports)"
[[ $IP =~ ^127\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "IP must be a 127.x.x.x address (got $IP)"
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

# TLS: the domain's own CA and a server certificate for the DC name, the realm and the IP.
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -subj "/CN=QMAD test CA $REALM" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$T/tls/ca.key" -out "$T/tls/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=$FQDN" -keyout "$T/tls/key.pem" \
    -out "$T/tls/server.csr" 2>/dev/null
printf 'subjectAltName=DNS:%s,DNS:%s,IP:%s\nextendedKeyUsage=serverAuth\n' "$FQDN" "$REALM_LC" "$IP" \
    > "$T/tls/server.ext"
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
    > "$T/log/provision.log" 2>&1 || { tail -20 "$T/log/provision.log" >&2; die "provision failed"; }
echo "$(date +%T) provisioned" >> "$T/log/phases"

/usr/bin/python3 "$HERE/accounts.py" "$CONF" "$IP" "$BULK_USERS" > "$T/log/accounts.log" 2>&1 ||
    { tail -20 "$T/log/accounts.log" >&2; die "creating the test accounts failed"; }
echo "$(date +%T) accounts" >> "$T/log/phases"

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

# samba in its own session (so stop.sh can find the whole instance), ending itself at the latest
# after MAX_RUNTIME seconds.
setsid samba -s "$CONF" -F --debug-stdout -d 1 --maximum-runtime="$MAX_RUNTIME" </dev/null \
    > "$T/log/samba.out" 2>&1 &
PID=$!
echo "$PID" > "$T/samba.pid"
for i in $(seq 1 600); do
    kill -0 "$PID" 2>/dev/null || { tail -20 "$T/log/samba.out" >&2; die "samba ended during start-up"; }
    LDAPTLS_CACERT=$T/tls/ca.pem ldapsearch -x -H "ldaps://$IP" -s base -b '' -l 2 -o nettimeout=2 \
        defaultNamingContext >/dev/null 2>&1 && break
    sleep 0.1
done
LDAPTLS_CACERT=$T/tls/ca.pem ldapsearch -x -H "ldaps://$IP" -s base -b '' -l 2 defaultNamingContext \
    >/dev/null 2>&1 || die "LDAPS on $IP did not answer (log: $T/log/samba.out)"

# Three bad passwords lock dave out (a real lockout, as the domain's policy makes it).
for i in 1 2 3; do
    LDAPTLS_CACERT=$T/tls/ca.pem ldapsearch -x -H "ldaps://$IP" -D "dave@$REALM_LC" -w 'not his' \
        -s base -b '' >/dev/null 2>&1 || true
done

umask 077
cat > "$T/connection.env" <<EOF
AD_IP=$IP
AD_LDAP_URI=ldap://$IP
AD_LDAPS_URI=ldaps://$IP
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
AD_SAMBA_PID=$PID
AD_SMB_CONF=$CONF
EOF
echo "test-ad: $REALM ($DOMAIN) on $IP, samba pid $PID, facts in $T/connection.env"
