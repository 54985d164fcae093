#pragma once

// The real venue server (node server/index.js) for integration tests: started on a free loopback
// port, stopped or killed, restarted on the same port, frozen and thawed (SIGSTOP / SIGCONT).
//
//     VenueServer server;
//     ASSERT_TRUE(server.start()) << server.failure();
//     Socket socket(server.url());            // http://127.0.0.1:PORT/com.larkspire.timer
//     server.freeze(); ... server.thaw();
//     server.restart();                       // same port, fresh state
//     server.kill(); server.start();          // SIGKILL, then the same port again
//
// Needs server/node_modules (scripts/install-deps) and node on PATH. Header-only so that any test
// target can use it, whichever libraries it links.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <signal.h>

namespace cuewise::testing {

class VenueServer
{
public:
    struct Settings
    {
        int pingIntervalMs = 0; // 0 = the server's default
        int pingTimeoutMs = 0;
        QString namespaces;    // empty = the server's default
        QString redisUrl;      // several servers sharing rooms through this Redis; empty = none
        int roomEventRate = 0; // room events a socket may send a second; 0 = the server's default
        bool osc = false;      // OSC on a free loopback UDP port (oscPort()); off otherwise
        QString apiKey;        // the show-control key; empty = none
    };

    VenueServer() = default;
    explicit VenueServer(Settings settings)
        : m_settings(std::move(settings))
    {}
    ~VenueServer() { stop(); }
    VenueServer(const VenueServer &) = delete;
    VenueServer &operator=(const VenueServer &) = delete;

    // Starts the server (on the previous port after a stop, else a free one) and waits for its
    // "listening on" line. On failure, failure() says why.
    bool start(int timeoutMs = 15000)
    {
        stop();
        m_failure.clear();
        m_output.clear();
        const QString source = qEnvironmentVariable("CUEWISE_SOURCE_DIR");
        if (source.isEmpty())
            return fail("CUEWISE_SOURCE_DIR is not set (cuewise_add_test sets it)");
        const QString node = QStandardPaths::findExecutable("node");
        if (node.isEmpty())
            return fail("node not found on PATH (run scripts/install-deps)");
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("PORT", QString::number(m_port));
        env.insert("HOST", "127.0.0.1");
        if (m_settings.pingIntervalMs > 0)
            env.insert("PING_INTERVAL", QString::number(m_settings.pingIntervalMs));
        if (m_settings.pingTimeoutMs > 0)
            env.insert("PING_TIMEOUT", QString::number(m_settings.pingTimeoutMs));
        if (!m_settings.namespaces.isEmpty())
            env.insert("NAMESPACES", m_settings.namespaces);
        if (m_settings.roomEventRate > 0)
            env.insert("ROOM_EVENT_RATE", QString::number(m_settings.roomEventRate));
        else
            env.remove("ROOM_EVENT_RATE");
        env.insert("OSC_PORT", m_settings.osc ? "0" : "off");
        if (!m_settings.apiKey.isEmpty())
            env.insert("API_KEY", m_settings.apiKey);
        else
            env.remove("API_KEY");
        if (!m_settings.redisUrl.isEmpty())
            env.insert("REDIS_URL", m_settings.redisUrl);
        else
            env.remove("REDIS_URL");
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(env);
        m_process->setProgram(node);
        m_process->setArguments({source + "/server/index.js"});
        m_process->start();
        if (!m_process->waitForStarted(timeoutMs))
            return fail("node did not start: " + m_process->errorString());

        static const QRegularExpression listening(R"(^listening on http://127\.0\.0\.1:(\d+)$)");
        static const QRegularExpression oscListening(
            R"(^osc listening on udp://127\.0\.0\.1:(\d+)$)");
        QDeadlineTimer deadline(timeoutMs);
        m_oscPort = 0;
        while (!deadline.hasExpired()) {
            int port = 0;
            for (const QString &line : lines()) {
                if (const auto match = listening.match(line); match.hasMatch())
                    port = match.captured(1).toInt();
                if (const auto match = oscListening.match(line); match.hasMatch())
                    m_oscPort = match.captured(1).toInt();
            }
            // The OSC line follows the listening line.
            if (port && (!m_settings.osc || m_oscPort)) {
                m_port = port;
                return true;
            }
            if (m_process->state() != QProcess::Running)
                return fail("server exited: " +
                            QString::fromUtf8(m_process->readAllStandardError()));
            m_process->waitForReadyRead(100);
        }
        return fail("no listening line within " + QString::number(timeoutMs) + " ms");
    }

    // Stops the server (SIGTERM, then SIGKILL); the port is kept for the next start().
    void stop()
    {
        if (!m_process)
            return;
        thaw();
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!waitForExit(5000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        lines();
        m_process.reset();
    }

    bool restart() { return start(); }

    // Kills the process outright (SIGKILL), as a crash or a power cut would: no close handshake,
    // the kernel resets the connections. The port is kept for the next start().
    void kill()
    {
        if (!m_process)
            return;
        thaw();
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        lines();
        m_process.reset();
    }

    // Freezes the process: connections stay open but nothing answers, not even pings.
    void freeze()
    {
        if (running() && !m_frozen) {
            ::kill(pid_t(m_process->processId()), SIGSTOP);
            m_frozen = true;
        }
    }

    void thaw()
    {
        if (m_process && m_frozen) {
            ::kill(pid_t(m_process->processId()), SIGCONT);
            m_frozen = false;
        }
    }

    bool running() const { return m_process && m_process->state() == QProcess::Running; }
    // The server's process id (0 when not running), for reading its CPU time from /proc.
    qint64 pid() const { return running() ? m_process->processId() : 0; }
    int port() const { return m_port; }
    // The OSC UDP port when started with `osc`, else 0.
    int oscPort() const { return m_oscPort; }
    QString failure() const { return m_failure; }

    // The device URL of a namespace.
    QUrl url(const QString &nsp = "/com.larkspire.timer") const
    {
        return QUrl(QString("http://127.0.0.1:%1%2").arg(m_port).arg(nsp));
    }

    // Every line the server has printed so far (connect, join and error lines).
    const QStringList &lines()
    {
        if (m_process) {
            m_pending += QString::fromUtf8(m_process->readAllStandardOutput());
            qsizetype newline;
            while ((newline = m_pending.indexOf('\n')) >= 0) {
                m_output.append(m_pending.left(newline));
                m_pending.remove(0, newline + 1);
            }
        }
        return m_output;
    }

    // How many printed lines start with the prefix.
    int countLines(const QString &prefix)
    {
        int n = 0;
        for (const QString &line : lines())
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }

private:
    // The server closes its WebSockets with a handshake our clients answer from this thread's
    // event loop, so keep it running while waiting.
    bool waitForExit(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if (m_process->waitForFinished(10))
                return true;
            QCoreApplication::processEvents();
        }
        return false;
    }

    bool fail(const QString &why)
    {
        m_failure = why;
        return false;
    }

    Settings m_settings;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    int m_oscPort = 0;
    bool m_frozen = false;
    QString m_failure;
    QString m_pending;
    QStringList m_output;
};

} // namespace cuewise::testing
