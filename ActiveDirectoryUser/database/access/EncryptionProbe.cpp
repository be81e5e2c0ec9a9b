/*
 * Asks an SQL Server whether it supports encryption by sending one pre-login packet over a new TCP
 * connection and reading the option list of its reply. Each resolved address is tried in turn with
 * a non-blocking connect, and every wait is bounded by the timeout.
 */
#include "EncryptionProbe.h"

#include <QByteArray>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

namespace qmad::db {

namespace {

constexpr quint8 kPreLogin = 0x12;
constexpr quint8 kOptionVersion = 0;
constexpr quint8 kOptionEncryption = 1;
constexpr quint8 kOptionEnd = 0xFF;
constexpr quint8 kEncryptOn = 1;
constexpr quint8 kEncryptNotSupported = 2;

// Owns one descriptor and closes it when destroyed, so every early continue in the address loop
// releases its socket; a negative descriptor is not closed.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Retries poll after a signal interruption, and is true only when the wanted event is reported, so
// an error or hang-up alone counts as failure.
bool waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int n;
    do {
        n = ::poll(&p, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & events);
}

// Loops until size bytes have arrived; a failed wait or recv returning 0 (peer closed) ends it
// with false.
bool readExact(int fd, char* out, int size, int timeoutMs) {
    int done = 0;
    while (done < size) {
        if (!waitFor(fd, POLLIN, timeoutMs))
            return false;
        const ssize_t n = ::recv(fd, out + done, size_t(size - done), 0);
        if (n <= 0)
            return false;
        done += int(n);
    }
    return true;
}

QByteArray preLoginPacket() {
    // Two options (version, encryption) and the end mark, then their data.
    const quint8 payload[] = {
        kOptionVersion, 0, 11, 0, 6, kOptionEncryption, 0, 17, 0, 1, kOptionEnd, 0, 0, 0, 0, 0, 0,
        kEncryptOn};
    QByteArray packet;
    // The length counts the 8-byte header too: 18 payload bytes give 26, sent big-endian as 0 then
    // 26.
    const int length = 8 + int(sizeof payload);
    packet.append(char(kPreLogin)).append(char(1));  // one packet, the last
    packet.append(char(length >> 8)).append(char(length & 0xFF));
    packet.append(4, '\0');
    packet.append(reinterpret_cast<const char*>(payload), sizeof payload);
    return packet;
}

ServerEncryption readAnswer(int fd, int timeoutMs) {
    char header[8];
    if (!readExact(fd, header, 8, timeoutMs))
        return ServerEncryption::Unknown;
    // Bytes 2 and 3 hold the big-endian total length including the header; 0x00 0x20 gives 32, so
    // a 24-byte body follows.
    const int length = (quint8(header[2]) << 8) | quint8(header[3]);
    if (length <= 8)
        return ServerEncryption::Unknown;
    QByteArray body(length - 8, '\0');
    if (!readExact(fd, body.data(), int(body.size()), timeoutMs))
        return ServerEncryption::Unknown;
    // Options are 5-byte entries, a token then a big-endian offset into the body, scanned until
    // the end mark or the body runs out.
    for (qsizetype at = 0; at + 5 <= body.size() && quint8(body[at]) != kOptionEnd; at += 5) {
        if (quint8(body[at]) != kOptionEncryption)
            continue;
        const int offset = (quint8(body[at + 1]) << 8) | quint8(body[at + 2]);
        if (offset >= body.size())
            return ServerEncryption::Unknown;
        // Any encryption value other than the not-supported one is reported as Supported.
        return quint8(body[offset]) == kEncryptNotSupported ? ServerEncryption::NotSupported
                                                            : ServerEncryption::Supported;
    }
    return ServerEncryption::Unknown;
}

}  // namespace

ServerEncryption probeServerEncryption(const QString& host, int port, int timeoutMs) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints,
                      &found) != 0)
        return ServerEncryption::Unknown;
    ServerEncryption result = ServerEncryption::Unknown;
    for (addrinfo* a = found; a && result == ServerEncryption::Unknown; a = a->ai_next) {
        Socket s(
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (s.fd() < 0)
            continue;
        // The socket is non-blocking, so connect usually returns EINPROGRESS; completion shows as
        // writability, and its outcome is read from SO_ERROR.
        if (::connect(s.fd(), a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS)
            continue;
        int error = 0;
        socklen_t size = sizeof error;
        if (!waitFor(s.fd(), POLLOUT, timeoutMs) ||
            ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            continue;
        const QByteArray packet = preLoginPacket();
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; a short send counts as failure.
        if (::send(s.fd(), packet.constData(), size_t(packet.size()), MSG_NOSIGNAL) !=
            packet.size())
            continue;
        result = readAnswer(s.fd(), timeoutMs);
    }
    ::freeaddrinfo(found);
    return result;
}

}  // namespace qmad::db
