#include "LdapPing.h"

#include <QStringList>

#include "LdapEntries.h"

namespace qmad::adsi::module {

namespace {

constexpr int kResponseExOpcode = 23;  // LOGON_SAM_LOGON_RESPONSE_EX
constexpr int kHeadSize = 24;          // opcode, zero, flags, domain GUID
constexpr int kMaxJumps = 16;          // compression pointers followed for one name

// Reads the compressed name at `pos` (RFC 1035, 4.1.4) and moves `pos` past it. False when
// it runs off the answer or loops.
bool readName(const QByteArray& data, qsizetype& pos, QString& name) {
    QStringList labels;
    qsizetype at = pos;
    bool jumped = false;
    int jumps = 0;
    for (;;) {
        if (at >= data.size())
            return false;
        const auto length = static_cast<uchar>(data.at(at));
        if (length == 0) {
            if (!jumped)
                pos = at + 1;
            break;
        }
        if ((length & 0xC0) == 0xC0) {
            if (at + 1 >= data.size() || ++jumps > kMaxJumps)
                return false;
            const qsizetype target = ((length & 0x3F) << 8) | static_cast<uchar>(data.at(at + 1));
            if (!jumped)
                pos = at + 2;
            jumped = true;
            at = target;
            continue;
        }
        if ((length & 0xC0) != 0 || at + 1 + length > data.size())
            return false;
        labels << QString::fromUtf8(data.constData() + at + 1, length);
        at += 1 + length;
    }
    name = labels.join(QLatin1Char('.'));
    return true;
}

}  // namespace

QByteArray ldapPingFilter(const QString& dnsDomain) {
    return "(&(DnsDomain=" + escapedFilterValue(dnsDomain.toUtf8()) + ")(NtVer=\\06\\00\\00\\00))";
}

QString netbiosDomainOfPing(const QByteArray& answer) {
    if (answer.size() < kHeadSize || static_cast<uchar>(answer.at(0)) != kResponseExOpcode ||
        answer.at(1) != 0)
        return {};
    qsizetype pos = kHeadSize;
    QString name;
    for (int i = 0; i < 4; ++i)  // forest, domain, host, NetBIOS domain
        if (!readName(answer, pos, name))
            return {};
    return name;
}

}  // namespace qmad::adsi::module
