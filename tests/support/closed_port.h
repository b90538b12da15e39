#pragma once

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpSocket>

// A TCP port on 127.0.0.1 on which nothing listens for as long as this lives:
// the port is bound here, exclusively and without listening, so a connection
// to it is refused and no other program can start to listen on it meanwhile
// (a port merely found free a moment ago may be anyone's by the time the
// test connects).
class ClosedTcpPort {
public:
    ClosedTcpPort() {
        EXPECT_TRUE(socket_.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress))
            << socket_.errorString().toStdString();
    }
    quint16 port() const { return socket_.localPort(); }

private:
    QTcpSocket socket_;
};
