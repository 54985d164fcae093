/*
 * Serves scripted HTTP replies on a loopback port picked by the system, so a test can point a
 * queried node at url(). Each accepted socket buffers bytes until the end of the headers, records
 * the request path, then takes the front scripted reply, or a 404 with body "[]" once the script
 * is empty. A held reply waits in held_ until release() writes it. Every reply closes its
 * connection.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>

namespace cuewise::test {

// An HTTP/1.1 responder on loopback that answers each request with the next scripted reply.
// A reply may be held until `release` so a test can look at the view while the query is out.
class ScriptedHttpResponder : public QObject
{
public:
    struct Reply
    {
        int status = 200;
        QByteArray body;
        bool held = false;
    };

    // Port 0 lets the system pick a free port, which url() later reads back through serverPort().
    ScriptedHttpResponder()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            // Several connections can be pending by the time the signal is handled, so the loop
            // drains them all rather than taking one.
            while (QTcpSocket *socket = server_.nextPendingConnection())
                accept(socket);
        });
    }

    QString url(const QString &path = "/options") const
    {
        return QString("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }

    void script(Reply reply) { replies_.push_back(std::move(reply)); }
    // Paths of the requests seen, in order.
    const QList<QByteArray> &requests() const { return requests_; }
    // Sends the replies held so far.
    void release()
    {
        // The list is moved out before sending, so held_ is empty while replies go out; QPointer
        // turns into null for a socket already destroyed, and that reply is skipped.
        auto waiting = std::move(held_);
        held_.clear();
        for (auto &[socket, reply] : waiting)
            if (socket)
                send(socket, reply);
    }

private:
    void accept(QTcpSocket *socket)
    {
        // Parenting the socket to the responder ties the socket's lifetime to it, so sockets still
        // open are deleted along with the responder.
        socket->setParent(this);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            buffers_[socket] += socket->readAll();
            // Only the request line and headers are awaited; any request body is never read, and a
            // header split across reads stays buffered until the blank line arrives.
            if (!buffers_[socket].contains("\r\n\r\n"))
                return;
            const QByteArray head = buffers_[socket];
            buffers_.remove(socket);
            const QList<QByteArray> words = head.split(' ');
            // The path is the second space-separated word of the request line: "GET /options
            // HTTP/1.1" records "/options", and a line with no space records an empty path.
            requests_.append(words.size() > 1 ? words[1] : QByteArray());
            // Replies are consumed in script order, one per request; once the script runs out,
            // every later request gets 404 with "[]".
            Reply reply = replies_.empty() ? Reply{404, "[]", false} : replies_.front();
            if (!replies_.empty())
                replies_.pop_front();
            if (reply.held)
                held_.push_back({socket, reply});
            else
                send(socket, reply);
        });
    }

    static void send(QTcpSocket *socket, const Reply &reply)
    {
        // Content-Length is taken from the body's byte count; the reason phrase is always "X",
        // since only the status number matters here.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n" +
                         "Content-Type: application/json\r\nConnection: close\r\n" +
                         "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" +
                         reply.body;
        socket->write(out);
        // Closing after the write matches the "Connection: close" header, so each request uses its
        // own connection.
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    std::deque<Reply> replies_;
    QList<QByteArray> requests_;
    QHash<QTcpSocket *, QByteArray> buffers_;
    std::vector<std::pair<QPointer<QTcpSocket>, Reply>> held_;
};

} // namespace cuewise::test
