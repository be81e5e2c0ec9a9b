#!/bin/bash
# restart.sh TARGET_DIR - starts the domain controller that start.sh provisioned there again,
# with its data (after a test crashed it with SIGKILL to its process group), and waits until
# LDAP over TLS and DNS answer. The new process id goes to TARGET_DIR/samba.pid, so stop.sh
# stops it as usual.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 TARGET_DIR" >&2; exit 2; }
T=$(realpath -m "$1")
HERE=$(dirname "$(realpath "$0")")
# shellcheck source=samba-launch.sh
. "$HERE/samba-launch.sh"
[ -e "$T/.qmad-test-ad" ] || { echo "test-ad restart: $T was not made by start.sh" >&2; exit 1; }
# Whatever is left of the old instance goes first (by its process id, as stop.sh does).
"$HERE/stop.sh" "$T" >/dev/null 2>&1 || true
IP=$(sed -n 's/^AD_IP=//p' "$T/connection.env")
FQDN=$(sed -n 's/^AD_DC_FQDN=//p' "$T/connection.env")
launch_samba "$T"
wait_for_samba "$T" "$IP" "$FQDN" || exit 1
echo "test-ad: samba restarted (pid $SAMBA_PID)"
