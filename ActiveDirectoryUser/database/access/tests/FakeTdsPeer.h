#pragma once

// The pieces of a fake SQL Server shared by the fake-server tests: TDS packets on a plain
// socket, the pre-login answer, the LOGIN7 fields, and a listener on a loopback address
// that answers every connection from its own thread.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

namespace qmad::db::fakesqlserver {

// Reads exactly `size` bytes; false when the peer is silent for 10 s or closes.
bool readExact(int fd, QByteArray& out, int size);
// Reads one TDS packet and keeps its body (without the 8-byte header).
bool readPacket(int fd, QByteArray& body);
// Sends `body` as one TDS packet of the given type (status "end of message").
void sendPacket(int fd, quint8 type, const QByteArray& body);
// Answers a pre-login with the options VERSION (major version `version`) and ENCRYPTION.
void sendPreLoginAnswer(int fd, quint8 version, quint8 encryption);
// A text field of a LOGIN7 body (1 user, 2 password, 8 database); the password is
// unscrambled.
QString login7Field(const QByteArray& body, int field);

// A fake SQL Server's listening socket: start() answers each accepted connection with
// `answer` on a thread of its own, then closes it; stop() ends the serving.
class FakeSqlServerListener {
public:
    FakeSqlServerListener(const char* host, int port, int backlog);
    ~FakeSqlServerListener();
    FakeSqlServerListener(const FakeSqlServerListener&) = delete;
    FakeSqlServerListener& operator=(const FakeSqlServerListener&) = delete;

    int port() const { return port_; }  // 0 when the address could not be bound
    void start(std::function<void(int client)> answer);
    void stop();

private:
    void serve();

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::function<void(int)> answer_;
    std::thread thread_;
};

}  // namespace qmad::db::fakesqlserver
