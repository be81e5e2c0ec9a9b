#!/bin/bash
# Sets up a fresh Debian 12 machine, builds the tool and starts it on its embedded demo database.
# The demo "server" is a folder of SQLite files; journal.ini beside the program names it, the demo
# database and this machine as the NT domain, so a newcomer only presses the stage buttons.
# Without a display the program runs under Xvfb and a screenshot proves that it started.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target QMADUser qmad-dbscript qmad-review qmadactiveds

# The settings file keeps at most 79 characters per value, so the server folder needs a short path.
server="$root/demo-run/server"
if [ ${#server} -gt 79 ]; then
    server=/tmp/qmad-demo-server
fi
mkdir -p "$server" "$root/demo-run"
rm -f "$server/QUILLMOR.db"
# The products' tables, then the schema brought up to date as "Öppna databasen" does it.
build/bin/qmad-dbscript --upgrade "$server" QUILLMOR demo/product-demo.sql

# A few rights rows of this machine's accounts (the demo's NT domain), one of them for an account
# that does not exist, so that the access review has something to show.
host=$(hostname)
rights="$root/demo-run/demo-rights.sql"
{
    row() {  # TABLE ACCOUNT USERTYPE WRITE SIGN READONLYPRESENTATION DELETEDICOMDIR
        printf "INSERT INTO %s (ADUSERORGROUPNAME, QMUSERTYPE, QMWRITEACCESS, QMSIGNRIGHTS, READONLYPRESENTATION, DELETEDICOMDIR) VALUES ('%s\\%s', '%s', '%s', '%s', '%s', '%s');\n" "$@"
    }
    row QUILLMORADACCESS "$host" root Ordinary T T T T
    row QUILLMORADACCESS "$host" users Ordinary T F T F
    row QUILLMORADACCESS "$host" gone.user Ordinary T F F F
    row QUILLMORTS32ADACCESS "$host" daemon Ordinary F F T F
    row QUILLMORYVADACCESS "$host" users Ordinary F F T F
    row QUILLMORSTENADACCESS "$host" nobody Ordinary T F F F
    echo GO
} > "$rights"
build/bin/qmad-dbscript "$server" QUILLMOR "$rights"

cat >build/bin/journal.ini <<INI
[DBUser]
SQLServer=$server
Username=
DatabaseName=QUILLMOR
[Domain]
Last=$(hostname)
INI

echo "Demo server folder: $server (database QUILLMOR); NT domain: $(hostname)"
echo "Press 'Anslut till SQL-servern', 'Öppna databasen', 'Logga in', then 'Sök'."
echo "Access review without a window: build/bin/qmad-review --server $server --database QUILLMOR --domain $host"

if [ -n "${DISPLAY:-}" ]; then
    exec build/bin/QMADUser
fi

# No display: run under a private X server, take a screenshot, then end both by process id.
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$app_pid" 2>/dev/null || true; kill "$xvfb_pid" 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display build/bin/QMADUser &
app_pid=$!
sleep 4
kill -0 "$app_pid" || { echo "QMADUser did not stay up" >&2; exit 1; }
DISPLAY=$display import -window root "$root/demo-run/screenshot.png"
echo "QMADUser ran under Xvfb; screenshot: $root/demo-run/screenshot.png"
