#!/bin/bash
# Checks the Debian package as an administrator meets it: builds it, installs it with apt-get,
# asks the installed program for its version, starts it under a private virtual display on the
# demo database with its settings in the user's configuration folder, checks that it stays up
# and reads that file, and removes the package again. The desktop entry must pass
# desktop-file-validate.
#
#   scripts/check-package.sh BUILD-FOLDER
#
# Needs root (it installs a package); exits 77 (skipped) otherwise. Never leaves the package
# installed, and refuses to touch a qmaduser package that was installed before it ran.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)

if [ "$(id -u)" != 0 ]; then
    echo "check-package: skipped, installing a package needs root"
    exit 77
fi
if dpkg-query -W -f='${Status}' qmaduser 2>/dev/null | grep -q 'install ok installed'; then
    echo "check-package: a qmaduser package is installed already; not touching it" >&2
    exit 1
fi

work=$(mktemp -d /tmp/qmad-package-check.XXXXXX)
installed=0
app_pid=
xvfb_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    if [ "$installed" = 1 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -q qmaduser >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "check-package: $*" >&2
    exit 1
}

# 1. The package, built from the build folder.
# The package target builds whatever is not built yet (nothing, after the suite's own build),
# then lets CPack install and pack.
rm -f "$build"/qmaduser_*.deb
cmake --build "$build" -j2 --target package >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "building the package failed"; }
debs=("$build"/qmaduser_*_amd64.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "expected one qmaduser_<version>_amd64.deb"
deb=${debs[0]}
echo "check-package: built $(basename "$deb")"

# 2. Its contents and dependencies.
dpkg-deb -c "$deb" >"$work/contents"
for path in ./usr/lib/qmaduser/QMADUser ./usr/lib/qmaduser/libqmadactiveds.so \
    ./usr/bin/qmaduser ./usr/bin/qmad-dbscript ./usr/share/applications/qmaduser.desktop \
    ./usr/share/icons/hicolor/scalable/apps/qmaduser.svg ./usr/lib/qmaduser/qmad-review \
    ./usr/bin/qmad-review; do
    grep -q " $path\( ->.*\)\?\$" "$work/contents" || fail "the package lacks $path"
done
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6sql6-sqlite libqt6sql6-odbc tdsodbc qt6-qpa-plugins libqt6svg6 libqt6widgets6 \
    libldap; do
    [[ "$depends" == *"$dep"* ]] || fail "Depends lacks $dep: $depends"
done
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
desktop-file-validate "$work/unpacked/usr/share/applications/qmaduser.desktop" ||
    fail "desktop-file-validate refused the desktop entry"

# 3. Installed through apt-get, as a user installs it.
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" \
    >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install failed"; }
version=$(qmaduser --version)
[[ "$version" =~ ^qmaduser\ [0-9]+(\.[0-9]+)*$ ]] || fail "unexpected --version: $version"
echo "check-package: installed; qmaduser --version says: $version"
qmaduser --help | grep -q -- '--version' || fail "--help does not list --version"

# 4. The installed program on the demo database, settings in the user's folder.
server="$work/server"
mkdir -p "$server"
qmad-dbscript "$server" QUILLMOR "$root/demo/product-demo.sql" >/dev/null
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/qmaduser"
cat >"$XDG_CONFIG_HOME/qmaduser/journal.ini" <<INI
[DBUser]
SQLServer=$server
Username=sa
DatabaseName=QUILLMOR
[Domain]
Last=$(hostname)
INI

# The review report through its link: it must find the directory module beside the real
# program and log into this machine's accounts. The demo database gets its rights tables only
# when the program first opens it, so the report gets as far as reading them and says it is
# incomplete (2); a missing module or a failed login would stop it earlier with another text.
set +e
qmad-review --server "$server" --database QUILLMOR --domain "$(hostname)" >"$work/review.out" \
    2>"$work/review.err" </dev/null
review_status=$?
set -e
[ "$review_status" = 2 ] && grep -q "the review is incomplete" "$work/review.err" ||
    { cat "$work/review.err" >&2; fail "the installed qmad-review exited with $review_status"; }
echo "check-package: the installed qmad-review bound the directory module and logged in"

# A private X server that picks a free display itself; no TCP.
Xvfb -displayfd 5 -nolisten tcp -screen 0 1024x768x24 5>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=:$(head -n1 "$work/display")

DISPLAY=$display QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="qmad.*.debug=true" \
    qmaduser >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
sleep 4
kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.err" >&2; fail "the installed program did not stay up"; }
grep -qF "Settings file: $XDG_CONFIG_HOME/qmaduser/journal.ini (exists)" "$work/app.err" ||
    { cat "$work/app.err" >&2; fail "the program did not use the settings in XDG_CONFIG_HOME"; }
[ ! -e /usr/lib/qmaduser/journal.ini ] || fail "a journal.ini appeared in the program folder"
echo "check-package: the installed program runs on the demo database with $XDG_CONFIG_HOME/qmaduser/journal.ini"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=

# 5. Removed again.
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q qmaduser >/dev/null
installed=0
[ ! -e /usr/bin/qmaduser ] && [ ! -e /usr/lib/qmaduser/QMADUser ] || fail "files stayed behind"
! dpkg-query -W qmaduser >/dev/null 2>&1 || fail "dpkg still knows the package"
echo "check-package: removed; all checks passed"
