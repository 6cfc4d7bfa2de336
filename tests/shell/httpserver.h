/*
 * Runs a QTcpServer on a loopback port chosen by the system and answers plain HTTP GET requests
 * for tests. Each accepted socket buffers its bytes until the blank line that ends the headers. It
 * then takes the path from the request line, appends it to requested, and writes the matching
 * entry of replies, or a 404 with body "missing". A reply with dropAfterHalf announces the full
 * Content-Length and aborts after half the body, so the client sees a cut-off download. Tests fill
 * replies before making requests and read requested afterwards.
 */
#pragma once
// A loopback HTTP server for tests: answers GET requests from a table of paths; a path
// not in the table gets 404. A reply may drop the connection after part of its body.
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

class TestHttpServer : public QTcpServer {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray extraHeaders;  // "Name: value\r\n" lines
        bool dropAfterHalf = false;
    };

    TestHttpServer()
    {
        // Port 0 lets the system pick a free port; url() reads it back through serverPort(), so
        // tests never hard-code one.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so the loop takes
            // connections until none is left.
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

    QHash<QString, Reply> replies;
    QStringList requested;

private:
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // operator[] creates an empty buffer for a socket on its first read; a request split
            // over several reads is joined here.
            QByteArray &buffer = m_buffers[socket];
            buffer += socket->readAll();
            if (!buffer.contains("\r\n\r\n"))
                return;
            // For a request line "GET /a HTTP/1.1", splitting on spaces makes the second word "/a"
            // the path; a line with no space gives an empty path.
            const QList<QByteArray> first = buffer.left(buffer.indexOf("\r\n")).split(' ');
            const QString path = first.size() > 1 ? QString::fromLatin1(first[1]) : QString();
            requested << path;
            buffer.clear();
            const Reply reply = replies.value(path, Reply{404, "missing", {}, false});
            QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n"
                              + "Content-Length: " + QByteArray::number(reply.body.size())
                              + "\r\nConnection: close\r\n" + reply.extraHeaders + "\r\n";
            // Content-Length counts the whole body, but only half is sent: a 10-byte body sends 5.
            // abort() closes at once instead of waiting for more writes.
            if (reply.dropAfterHalf) {
                socket->write(head + reply.body.left(reply.body.size() / 2));
                socket->flush();
                socket->abort();
                return;
            }
            socket->write(head + reply.body);
            socket->disconnectFromHost();
        });
        // Each socket frees itself once it is closed, by either path of the reply.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
