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
cmake --build build -j"$(nproc)" --target QMADUser qmad-dbscript qmadactiveds

# The settings file keeps at most 79 characters per value, so the server folder needs a short path.
server="$root/demo-run/server"
if [ ${#server} -gt 79 ]; then
    server=/tmp/qmad-demo-server
fi
mkdir -p "$server" "$root/demo-run"
rm -f "$server/QUILLMOR.db"
build/bin/qmad-dbscript "$server" QUILLMOR demo/product-demo.sql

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
