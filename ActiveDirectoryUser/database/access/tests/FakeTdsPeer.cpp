/*
 * Supplies the test side of TDS over plain POSIX sockets. readExact and readPacket read framed
 * packets, giving up after 10 s of silence; sendPacket frames replies; sendPreLoginAnswer and
 * login7Field build and read the first two messages of a login. FakeSqlServerListener binds a
 * listening socket in its constructor. start() runs one thread that accepts connections one after
 * another, hands each to the callback and then closes it. stop(), which the destructor also runs,
 * shuts the socket down to wake that thread and joins it.
 */
#include "FakeTdsPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qmad::db::fakesqlserver {

bool readExact(int fd, QByteArray& out, int size) {
    out.resize(size);
    int done = 0;
    while (done < size) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) {
            return false;
        }
        const ssize_t n = ::recv(fd, out.data() + done, size - done, 0);
        // A return of 0 means the peer closed the connection before `size` bytes arrived.
        if (n <= 0) {
            return false;
        }
        done += int(n);
    }
    return true;
}

bool readPacket(int fd, QByteArray& body) {
    QByteArray header;
    if (!readExact(fd, header, 8)) {
        return false;
    }
    // The length is big-endian in header bytes 2 and 3 and counts the header, so a length of 20
    // leaves a 12-byte body; a length below 8 is refused.
    const int length = (quint8(header[2]) << 8) | quint8(header[3]);
    return length >= 8 && readExact(fd, body, length - 8);
}

void sendPacket(int fd, quint8 type, const QByteArray& body) {
    QByteArray packet;
    const int length = 8 + int(body.size());
    // Header: type, status 1, length high and low byte, then zero SPID, packet number 1 and window
    // 0.
    packet.append(char(type)).append(char(1)).append(char(length >> 8)).append(char(length));
    packet.append(char(0)).append(char(0)).append(char(1)).append(char(0));
    packet.append(body);
    ::send(fd, packet.constData(), packet.size(), MSG_NOSIGNAL);
}

void sendPreLoginAnswer(int fd, quint8 version, quint8 encryption) {
    // Options VERSION and ENCRYPTION, then their data.
    const char payload[] = {
        0, 0, 11, 0, 6, 1, 0, 17, 0, 1, char(0xFF), char(version), 0, 0, 0, 0, 0, char(encryption)};
    sendPacket(fd, 4, QByteArray(payload, sizeof payload));
}

QString login7Field(const QByteArray& body, int field) {
    // The field table starts at byte 36 with 4 bytes per field, a little-endian 16-bit offset and
    // a count of UTF-16 units, so field 2 sits at bytes 44 to 47 and its text is 2 * chars bytes
    // long.
    const int at = 36 + 4 * field;
    const int offset = quint8(body[at]) | (quint8(body[at + 1]) << 8);
    const int chars = quint8(body[at + 2]) | (quint8(body[at + 3]) << 8);
    QByteArray bytes = body.mid(offset, 2 * chars);
    if (field == 2) {
        // LOGIN7 passwords: every byte nibble-swapped, then XOR 0xA5.
        for (char& c : bytes) {
            const quint8 b = quint8(c) ^ 0xA5;
            c = char(quint8((b >> 4) | (b << 4)));
        }
    }
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), chars);
}

FakeSqlServerListener::FakeSqlServerListener(const char* host, int port, int backlog) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, host, &address.sin_addr);
    address.sin_port = htons(quint16(port));
    // With `port` 0 the system picks one, and getsockname reads back the port actually bound. On
    // any failure port_ stays 0 and start() does nothing.
    socklen_t length = sizeof address;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(fd_, backlog) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port_ = ntohs(address.sin_port);
    }
}

FakeSqlServerListener::~FakeSqlServerListener() {
    stop();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void FakeSqlServerListener::start(std::function<void(int client)> answer) {
    // A second start() while the thread is running is ignored.
    if (port_ > 0 && !thread_.joinable()) {
        answer_ = std::move(answer);
        thread_ = std::thread([this] { serve(); });
    }
}

void FakeSqlServerListener::stop() {
    // The flag is set before the shutdown, so serve() sees it as soon as its poll wakes.
    stopping_ = true;
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);  // wakes the poll in serve()
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

// Every connection is answered alike (the client may come back to ask again).
void FakeSqlServerListener::serve() {
    while (!stopping_) {
        pollfd p{fd_, POLLIN, 0};
        // Ten seconds with no new connection also ends the serving.
        if (::poll(&p, 1, 10000) <= 0 || stopping_) {
            return;
        }
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        // The callback runs on the listener thread, so the next accept waits until it returns.
        answer_(client);
        ::close(client);
    }
}

}  // namespace qmad::db::fakesqlserver
