#!/bin/bash
# Installs every Debian 12 package that building, running and testing the tool need.
# Idempotent and non-interactive; run as root. Package scripts are kept from starting
# any system service (the tests start their own servers on loopback addresses).
set -euo pipefail

PACKAGES=(
    # build
    build-essential cmake pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev qt6-charts-dev libqt6opengl6-dev
    # database: embedded engine and SQL Server through ODBC (FreeTDS)
    libqt6sql6-sqlite libqt6sql6-odbc libsqlite3-dev sqlite3 unixodbc unixodbc-dev tdsodbc
    # SHA-256 of the change history (libcrypto); the fake SQL Server with TLS in the tests
    libssl-dev
    # the JSON of the change history's values (headers only)
    rapidjson-dev
    # directory: OpenLDAP client with SASL/GSSAPI (Kerberos)
    libldap2-dev libsasl2-dev libsasl2-modules-gssapi-mit libkrb5-dev krb5-user ldap-utils
    # test domain controller (Samba AD on a loopback address)
    samba samba-dsdb-modules samba-vfs-modules samba-ad-provision winbind openssl iproute2
    # GUI without a display, screenshots, fonts
    qt6-qpa-plugins xvfb xauth x11-apps imagemagick fonts-dejavu-core
    # Debian package: dpkg-shlibdeps, desktop entry check
    dpkg-dev fakeroot desktop-file-utils
    # reading exported PDF files back in the tests
    poppler-utils
    # a file system that fails writes to chosen files, for the database fault tests
    libfuse3-dev
    # fuzzing
    clang libclang-rt-14-dev
)

if [ "$(id -u)" != 0 ]; then
    echo "install-deps: run as root (sudo $0)" >&2
    exit 1
fi

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
made_policy=0
if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
    chmod 755 /usr/sbin/policy-rc.d
    made_policy=1
fi
trap '[ $made_policy = 1 ] && rm -f /usr/sbin/policy-rc.d' EXIT
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
