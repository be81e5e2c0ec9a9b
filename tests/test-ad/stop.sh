#!/bin/bash
# stop.sh TARGET_DIR - stops the domain controller that start.sh started there, by its
# process id: samba's own session (setsid) and everything it spawned.
set -uo pipefail
[ $# -eq 1 ] || { echo "usage: $0 TARGET_DIR" >&2; exit 2; }
T=$(realpath -m "$1")
[ -e "$T/.qmad-test-ad" ] || { echo "test-ad stop: $T was not made by start.sh" >&2; exit 1; }
[ -s "$T/samba.pid" ] || { echo "test-ad stop: nothing running from $T"; exit 0; }
PID=$(cat "$T/samba.pid")

# The processes of samba's session and their descendants (smbd and winbindd start sessions of
# their own, so the parent links are followed too).
members() {
    ps -eo pid=,ppid=,sid= | awk -v s="$PID" '
        { pid[NR]=$1; ppid[NR]=$2; if ($3 == s) set[$1]=1 }
        END { do { more=0; for (i=1; i<=NR; i++) if (!(pid[i] in set) && (ppid[i] in set)) { set[pid[i]]=1; more=1 } } while (more)
              for (p in set) print p }'
}
# Only a samba that this folder started: its executable and the pid file samba wrote here.
if kill -0 "$PID" 2>/dev/null && [ "$(readlink "/proc/$PID/exe")" = /usr/sbin/samba ] &&
   [ "$(cat "$T/run/samba.pid" 2>/dev/null)" = "$PID" ]; then
    pids=$(members)
    kill -TERM "$PID"
    for i in $(seq 1 100); do
        left=""; for p in $pids; do kill -0 "$p" 2>/dev/null && left="$left $p"; done
        [ -z "$left" ] && break
        sleep 0.1
    done
    for p in $left; do kill -KILL "$p" 2>/dev/null; done
    echo "test-ad: samba (pid $PID) stopped"
else
    # samba already ended (maximum runtime): end what is left of its session.
    for p in $(members); do kill -KILL "$p" 2>/dev/null; done
    echo "test-ad: samba (pid $PID) was not running"
fi
rm -f "$T/samba.pid"
exit 0
