# faults.py SMB_CONF IDLE_TIMEOUT DC_FQDN DEAD_IP DEAD_FQDN DEAD_WEIGHT - makes the freshly
# provisioned test domain behave like a production one where the faults live:
# - IDLE_TIMEOUT > 0: the controller closes an LDAP connection that sent nothing for that many
#   seconds after its last reply (MaxConnIdleTime of the Default Query Policy, 900 on Windows);
# - DEAD_IP: a second controller DEAD_FQDN at an address where nothing listens, named in every
#   SRV record of this controller but the PDC one, with the same priority and port and the
#   higher weight DEAD_WEIGHT, so that RFC 2782 order tries it first most of the time.
import sys

import ldb
from samba.auth import system_session
from samba.dcerpc import dnsp
from samba.ndr import ndr_pack, ndr_unpack
from samba.param import LoadParm
from samba.provision.sambadns import ARecord
from samba.samdb import SamDB

conf, idle, fqdn, dead_ip, dead_fqdn, weight = sys.argv[1:7]
idle, weight = int(idle), int(weight)
lp = LoadParm()
lp.load(conf)
db = SamDB(url=lp.samdb_url(), session_info=system_session(), lp=lp)
base = str(db.domain_dn())
db.transaction_start()
try:
    if idle:
        dn = ("CN=Default Query Policy,CN=Query-Policies,CN=Directory Service,CN=Windows NT,"
              "CN=Services," + str(db.get_config_basedn()))
        limits = [str(v) for v in db.search(base=dn, scope=ldb.SCOPE_BASE,
                                            attrs=["lDAPAdminLimits"])[0]["lDAPAdminLimits"]]
        limits = [v for v in limits if not v.lower().startswith("maxconnidletime=")]
        m = ldb.Message(ldb.Dn(db, dn))
        m["lDAPAdminLimits"] = ldb.MessageElement(limits + ["MaxConnIdleTime=%d" % idle],
                                                  ldb.FLAG_MOD_REPLACE, "lDAPAdminLimits")
        db.modify(m)
        print("MaxConnIdleTime=%d" % idle)
    if dead_ip:
        for part in ("DC=DomainDnsZones," + base, "DC=ForestDnsZones," + base):
            for msg in db.search(base=part, expression="(&(objectClass=dnsNode)(dnsRecord=*))",
                                 attrs=["dnsRecord"]):
                if str(msg.dn.get_component_value(0)).lower() == "_ldap._tcp.pdc":
                    continue
                records = [ndr_unpack(dnsp.DnssrvRpcRecord, v) for v in msg["dnsRecord"]]
                twins = []
                for r in records:
                    if (r.wType == dnsp.DNS_TYPE_SRV and
                            str(r.data.nameTarget).rstrip(".").lower() == fqdn):
                        twin = ndr_unpack(dnsp.DnssrvRpcRecord, ndr_pack(r))
                        twin.data.nameTarget = dead_fqdn
                        twin.data.wWeight = weight
                        twins.append(twin)
                if twins:
                    m = ldb.Message(msg.dn)
                    m["dnsRecord"] = ldb.MessageElement([ndr_pack(r) for r in twins + records],
                                                        ldb.FLAG_MOD_REPLACE, "dnsRecord")
                    db.modify(m)
                    print("SRV %s: %s added" % (msg.dn.get_component_value(0), dead_fqdn))
        m = ldb.Message(ldb.Dn(db, "DC=%s,DC=%s,CN=MicrosoftDNS,DC=DomainDnsZones,%s"
                               % (dead_fqdn.split(".")[0], db.domain_dns_name(), base)))
        m["objectClass"] = ["top", "dnsNode"]
        m["dnsRecord"] = ldb.MessageElement(ndr_pack(ARecord(dead_ip)), ldb.FLAG_MOD_ADD,
                                            "dnsRecord")
        db.add(m)
        print("A %s: %s" % (dead_fqdn, dead_ip))
    db.transaction_commit()
except BaseException:
    db.transaction_cancel()
    raise
