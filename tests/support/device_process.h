#pragma once

// One cuewise-device process for integration tests, and the state lines it printed.
//
//     DeviceProcess console(server.url().toString(), "stage", "Console");
//     console.send("start\n");
//     ASSERT_TRUE(console.waitFor([](const Json &s) { return s["running"] == true; }));
//
// The documents directory is the process's own temporary one, or one the test gives (a device
// started again on the same directory after a kill). Header-only.

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <csignal>
#include <functional>
#include <optional>
#include <vector>

#include <signal.h>
#include <sys/types.h>

namespace cuewise::testing {

class DeviceProcess
{
public:
    using Json = nlohmann::ordered_json;

    // `extra`: further options ("--name", "a").
    DeviceProcess(const QString &url, const QString &room, const QString &role,
                  const QString &documents = {}, const QStringList &extra = {})
    {
        const QString dir = documents.isEmpty() ? ownDir.path() : documents;
        process.setProgram(qEnvironmentVariable("CUEWISE_BINARY_DIR") + "/bin/cuewise-device");
        process.setArguments(
            QStringList{"--room", room, "--role", role, "--url", url, "--documents", dir} + extra);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        // Kept in a file: the diagnostics are many, the "error" lines few (see errors()).
        process.setStandardErrorFile(ownDir.filePath("stderr.log"));
        process.start();
    }
    ~DeviceProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.write("quit\n");
            if (!process.waitForFinished(3000)) {
                process.kill();
                process.waitForFinished(3000);
            }
        }
    }
    DeviceProcess(const DeviceProcess &) = delete;
    DeviceProcess &operator=(const DeviceProcess &) = delete;

    void send(const char *command) { process.write(command); }

    // SIGKILL: no goodbye to the server, no chance to flush anything.
    void kill()
    {
        process.kill();
        process.waitForFinished(5000);
    }

    // Stands the process still (SIGSTOP) and lets it go on (SIGCONT): to the server, a device
    // whose network went; back, it finds its connection closed and reconnects.
    void suspend() { ::kill(pid_t(process.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(process.processId()), SIGCONT); }

    // Every state line printed so far, reading whatever has arrived.
    const std::vector<Json> &lines()
    {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine();
            Json parsed = Json::parse(line.constData(), nullptr, false);
            if (!parsed.is_object())
                continue;
            if (parsed.contains("command")) {
                commands.push_back(std::move(parsed));
            } else {
                last = parsed;
                history.push_back(std::move(parsed));
            }
        }
        return history;
    }
    // The show-control commands a console printed as carried out or refused.
    const std::vector<Json> &commandLines()
    {
        lines();
        return commands;
    }
    // The {"error": …} lines the device wrote to standard error so far.
    std::vector<std::string> errors()
    {
        std::vector<std::string> out;
        QFile file(ownDir.filePath("stderr.log"));
        if (!file.open(QIODevice::ReadOnly))
            return out;
        while (!file.atEnd()) {
            const Json parsed = Json::parse(file.readLine().constData(), nullptr, false);
            if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_string())
                out.push_back(parsed["error"].get<std::string>());
        }
        return out;
    }
    // The latest state line.
    const Json &state()
    {
        lines();
        return last;
    }
    bool waitFor(const std::function<bool(const Json &)> &condition, int ms = 15000)
    {
        return QTest::qWaitFor([&] { return !state().is_null() && condition(state()); }, ms);
    }
    // Whether a line from the index on met the condition.
    bool printedSince(std::size_t from, const std::function<bool(const Json &)> &condition)
    {
        const auto &all = lines();
        for (std::size_t i = from; i < all.size(); ++i)
            if (condition(all[i]))
                return true;
        return false;
    }

    QTemporaryDir ownDir;
    QProcess process;
    Json last;
    std::vector<Json> history;
    std::vector<Json> commands;
};

} // namespace cuewise::testing
