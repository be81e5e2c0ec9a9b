# accounts.py SMB_CONF IP BULK_USERS - writes the test domain's policy and accounts straight
# into the freshly provisioned database (one process instead of one samba-tool per account).
import sys

import ldb
from samba import dsdb
from samba.auth import system_session
from samba.param import LoadParm
from samba.samdb import SamDB

conf, ip, bulk = sys.argv[1], sys.argv[2], int(sys.argv[3])
names_only = len(sys.argv) > 4 and sys.argv[4] == "1"
lp = LoadParm()
lp.load(conf)
db = SamDB(url=lp.samdb_url(), session_info=system_session(), lp=lp)
base = str(db.domain_dn())
dns = db.domain_dns_name()


def modify(dn, **attributes):
    m = ldb.Message(ldb.Dn(db, dn))
    for name, (flag, value) in attributes.items():
        m[name] = ldb.MessageElement(value, flag, name)
    db.modify(m)


# Kerberos against ldap://IP asks for the service ldap/IP (the client does not canonicalise).
# A real controller has no such name: not with names only.
if not names_only:
    dc = db.search(base="OU=Domain Controllers," + base, scope=ldb.SCOPE_ONELEVEL,
                   expression="(objectClass=computer)", attrs=["dn"])[0].dn
    modify(str(dc), servicePrincipalName=(ldb.FLAG_MOD_ADD, "ldap/" + ip))

# Three bad passwords within 30 minutes lock a user out for four hours: longer than any run of
# the suite, so the account locked at start stays locked for every test that expects it.
thirty_minutes = str(-30 * 60 * 10 ** 7)
four_hours = str(-4 * 60 * 60 * 10 ** 7)
modify(base, lockoutThreshold=(ldb.FLAG_MOD_REPLACE, "3"),
       lockoutDuration=(ldb.FLAG_MOD_REPLACE, four_hours),
       lockOutObservationWindow=(ldb.FLAG_MOD_REPLACE, thirty_minutes))

db.create_ou("OU=Clinic," + base)
clinic = "OU=Clinic"


def user(name, password, given=None, surname=None, ou=None):
    db.newuser(name, password, givenname=given, surname=surname, userou=ou)


user("alice", "Al1ce!Passw0rd", "Alice", "Andersson", clinic)
user("bob", "B0b!Passw0rd")  # no display name at all
user("carol", "Car0l!Passw0rd", "Carol", "Disabled", clinic)
db.disable_account("(sAMAccountName=carol)")
user("dave", "D4ve!Passw0rd", "Dave", "Lockedout")  # locked out by start.sh once running
user("åsa", "Ås4!Passw0rd", "Åsa", "Öberg", clinic)
user("o'neil", "On3il!Passw0rd", "Shaq", "O'Neil")
user("smith", "Sm1th!Passw0rd", "John", "Smith")
smith = db.search(base=base, expression="(sAMAccountName=smith)", attrs=["dn"])[0].dn
db.rename(smith, ldb.Dn(db, "CN=Smith\\, John,CN=Users," + base))
modify("CN=Smith\\, John,CN=Users," + base,
       displayName=(ldb.FLAG_MOD_REPLACE, 'Smith, John "Jack"'))
user("erin", "Er1n!Passw0rd", "Erin", "Expired")
db.setexpiry("(sAMAccountName=erin)", 0)
user("frank", "Fr4nk!Passw0rd", "Frank", "Mustchange")
db.force_password_change_at_next_login("(sAMAccountName=frank)")
for name in ("mallory", "trudy", "victor"):  # wrong-password tests, one per test program
    user(name, "Wr0ng!Passw0rd", name.capitalize(), "Wrongpassword")
db.newcomputer("ws01")

groups = [
    ("Clinic Users", dsdb.GTYPE_SECURITY_GLOBAL_GROUP, None),
    ("Clinic Local Admins", dsdb.GTYPE_SECURITY_DOMAIN_LOCAL_GROUP, None),
    ("Clinic Universal", dsdb.GTYPE_SECURITY_UNIVERSAL_GROUP, None),
    ("Clinic Newsletter", dsdb.GTYPE_DISTRIBUTION_GLOBAL_GROUP, None),
    ("Clinic Local List", dsdb.GTYPE_DISTRIBUTION_DOMAIN_LOCAL_GROUP, None),
    ("Clinic Announcements", dsdb.GTYPE_DISTRIBUTION_UNIVERSAL_GROUP, None),
    ("vårdteam", dsdb.GTYPE_SECURITY_GLOBAL_GROUP, clinic),  # a lower-case group name
]
for name, group_type, ou in groups:
    db.newgroup(name, groupou=ou, grouptype=group_type)
members = [
    ("Clinic Users", ["alice", "bob", "åsa", "o'neil", "smith", "erin"]),
    ("Clinic Universal", ["dave", "Clinic Users"]),
    ("Clinic Local Admins", ["carol", "Clinic Universal"]),
    ("Clinic Newsletter", ["alice", "åsa"]),
    ("Clinic Announcements", ["bob"]),
    ("vårdteam", ["alice", "åsa"]),
]
for group, names in members:
    db.add_remove_group_members(group, names, add_members_operation=True)

# Bulk users without passwords (userAccountControl 544), 500 per transaction: one big
# transaction gets very slow. Names run bulk00001 ... bulk99999, bulk100000.
# The bulk connection runs in ldb's batch mode, as provisioning does: without it every add runs
# in an index sub-transaction that copies each index list it extends (objectClass,
# objectCategory, sAMAccountType, primaryGroupID, userAccountControl, the one-level index of
# OU=Bulk), so each add costs more than the one before. In batch mode a failed add leaves the
# transaction unable to commit; the load stops then anyway.
if bulk > 0:
    ou = "OU=Bulk," + base
    db.create_ou(ou)
    bulk_db = SamDB(url=lp.samdb_url(), session_info=system_session(), lp=lp,
                    options=["batch_mode:1"])
    for first in range(1, bulk + 1, 500):
        bulk_db.transaction_start()
        try:
            for i in range(first, min(first + 500, bulk + 1)):
                n = "%05d" % i
                bulk_db.add({"dn": "CN=Bulk User %s,%s" % (n, ou), "objectClass": "user",
                             "sAMAccountName": "bulk" + n, "displayName": "Bulk User " + n,
                             "userAccountControl": "544"})
            bulk_db.transaction_commit()
        except BaseException:
            bulk_db.transaction_cancel()
            raise
