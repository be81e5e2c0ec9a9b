#!/bin/bash
# review-fixture.sh CONNECTION_ENV - adds what the access review tests need to the test domain
# and is safe to run again: "revfrank", a user who must change his password at the next
# login, and "revprimary", whose primary group is "Clinic Users" (so no member attribute names
# him there). Uses the domain's own administrator over its loopback address only.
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
if ! samba-tool user show revprimary -H "ldap://$AD_IP" -U "$AD_ADMIN_USER%$AD_ADMIN_PASSWORD" \
    >/dev/null 2>&1; then
    samba-tool user add revprimary 'Pr1mary!Passw0rd' --given-name=Primary --surname=Review \
        -H "ldap://$AD_IP" -U "$AD_ADMIN_USER%$AD_ADMIN_PASSWORD" >/dev/null
    samba-tool group addmembers "Clinic Users" revprimary -H "ldap://$AD_IP" \
        -U "$AD_ADMIN_USER%$AD_ADMIN_PASSWORD" >/dev/null
    SID=$(samba-tool group show "Clinic Users" --attributes=objectSid -H "ldap://$AD_IP" \
        -U "$AD_ADMIN_USER%$AD_ADMIN_PASSWORD" | sed -n 's/^objectSid: //p')
    USER_DN=$(samba-tool user show revprimary --attributes=dn -H "ldap://$AD_IP" \
        -U "$AD_ADMIN_USER%$AD_ADMIN_PASSWORD" | sed -n 's/^dn: //p')
    printf 'dn: %s\nchangetype: modify\nreplace: primaryGroupID\nprimaryGroupID: %s\n' \
        "$USER_DN" "${SID##*-}" |
        LDAPTLS_CACERT=$AD_CA_CERT $NAMES ldapmodify -x -H "$AD_LDAPS_URI" \
            -D "$AD_ADMIN_USER@$AD_DNS_DOMAIN" -w "$AD_ADMIN_PASSWORD" >/dev/null
fi
# dave's lockout (three bad passwords) lasts 30 minutes: lock him again for this run.
for i in 1 2 3; do
    LDAPTLS_CACERT=$AD_CA_CERT $NAMES ldapsearch -x -H "$AD_LDAPS_URI" -D "dave@$AD_DNS_DOMAIN" -w 'not his' \
        -s base -b '' >/dev/null 2>&1 || true
done
