#!/bin/bash
# review-fixture.sh CONNECTION_ENV - adds what the access review tests need to the test domain
# and is safe to run again: "revfrank", a user who must change his password at the next
# login. Uses the domain's own administrator over its loopback address only.
set -euo pipefail
ENV_FILE=$1
# shellcheck disable=SC1090
. "$ENV_FILE"
export KRB5_CONFIG=$AD_KRB5_CONFIG
# The domain's names resolve through its own DNS server only inside this wrapper.
NAMES=${AD_WITH_NAMES:-}
if ! LDAPTLS_CACERT=$AD_CA_CERT $NAMES ldapsearch -x -H "$AD_LDAPS_URI" -D "$AD_ADMIN_USER@$AD_DNS_DOMAIN" \
    -w "$AD_ADMIN_PASSWORD" -b "$AD_BASE_DN" -LLL '(sAMAccountName=revfrank)' dn | grep -q '^dn:'; then
    samba-tool user add revfrank 'Fr4nk!Passw0rd' --given-name=Frank --surname=Review \
        --must-change-at-next-login -H "ldap://$AD_IP" -U "$AD_ADMIN_USER%$AD_ADMIN_PASSWORD" \
        >/dev/null
fi
# dave's lockout (three bad passwords) lasts 30 minutes: lock him again for this run.
for i in 1 2 3; do
    LDAPTLS_CACERT=$AD_CA_CERT $NAMES ldapsearch -x -H "$AD_LDAPS_URI" -D "dave@$AD_DNS_DOMAIN" -w 'not his' \
        -s base -b '' >/dev/null 2>&1 || true
done
