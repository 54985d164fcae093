#pragma once

// An in-process HTTP/1.1 responder on a free loopback port. Each path answers with a scripted
// reply; a reply can also stall (accept and never answer, or answer the headers and stop), so
// time-outs can be tested. Every request target (path and query) is recorded.
//
//     ScriptedHttpServer server;
//     server.on("/a.json", {200, R"({"url":"x"})"});
//     server.on("/slow", ScriptedHttpServer::Reply::stalled());
//     client.request(server.url("/a.json"));

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <string>
#include <vector>

namespace cuewise::test {

class ScriptedHttpServer
{
public:
    struct Reply
    {
        Reply(int status = 200, QByteArray body = {}, QByteArray contentType = "application/json")
            : status(status)
            , body(std::move(body))
            , contentType(std::move(contentType))
        {}

        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QByteArray location;      // sent as Location when set (redirects)
        bool stall = false;       // never answer
        bool stallInBody = false; // answer the headers and half the body, then nothing
        bool held = false;        // answer only when the test calls release()

        static Reply stalled()
        {
            Reply r;
            r.stall = true;
            return r;
        }
    };

    ScriptedHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
    }

    void on(const QByteArray &path, Reply reply) { m_replies[path] = std::move(reply); }

    std::string url(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_server.serverPort()) + path;
    }
    quint16 port() const { return m_server.serverPort(); }

    // The reason phrase sent with a status.
    static QByteArray reason(int status)
    {
        switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
        }
    }

    // Targets of the requests received, in order ("/path?query").
    std::vector<QByteArray> requests;

    // Answers the requests whose replies were held, as scripted when they arrived.
    void release()
    {
        auto held = std::move(m_held);
        m_held.clear();
        for (auto &[socket, reply] : held)
            if (socket)
                send(socket, reply);
    }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto *buffer = new QByteArray;
            QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
                buffer->clear();
                const QList<QByteArray> parts = line.split(' ');
                const QByteArray target = parts.size() > 1 ? parts[1] : QByteArray();
                requests.push_back(target);
                answer(socket,
                       target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')));
            });
        }
    }

    void answer(QTcpSocket *socket, const QByteArray &path)
    {
        const auto it = m_replies.find(path);
        const Reply reply = it != m_replies.end() ? it->second : Reply(404, {}, {});
        if (reply.stall)
            return;
        if (reply.held) {
            m_held.emplace_back(socket, reply);
            return;
        }
        send(socket, reply);
    }

    void send(QTcpSocket *socket, const Reply &reply)
    {
        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(reply.status) + " " + reason(reply.status) + "\r\n";
        if (!reply.contentType.isEmpty() && !reply.body.isEmpty())
            out += "Content-Type: " + reply.contentType + "\r\n";
        if (!reply.location.isEmpty())
            out += "Location: " + reply.location + "\r\n";
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        if (reply.stallInBody) {
            socket->write(out + reply.body.left(reply.body.size() / 2));
            return;
        }
        socket->write(out + reply.body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    std::map<QByteArray, Reply> m_replies;
    std::vector<std::pair<QPointer<QTcpSocket>, Reply>> m_held;
};

} // namespace cuewise::test
