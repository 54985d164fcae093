// The product end to end: the venue server with its example event and two application processes
// (each with its own documents directory), both set up through the real wizard by simulated user
// input; then the display follows the console's clock and blink, and the console counts the room.
#include "support/venue_server.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using cuewise::testing::VenueServer;

namespace {

// One application process, driven one command at a time (tests/integration/app_driver).
class Device
{
public:
    explicit Device(const QString &documents)
    {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("CUEWISE_DOCUMENTS_DIR", documents);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("CUEWISE_ROOM");
        env.remove("CUEWISE_ROLE");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QString(CUEWISE_APP_DRIVER), {});
    }
    ~Device()
    {
        if (process.state() != QProcess::NotRunning) {
            process.write("quit\n");
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }

    // Sends a command and returns its answer line ("ok ..." or "err ...").
    std::string operator()(const QString &command) { return send(command).toStdString(); }

    QString send(const QString &command)
    {
        process.write((command + "\n").toUtf8());
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                // The application's own console lines go to stdout too.
                if (line.startsWith("ok") || line.startsWith("err"))
                    return line;
            }
            if (process.state() == QProcess::NotRunning)
                return "err the application ended";
            process.waitForReadyRead(100);
        }
        return "err no answer to " + command;
    }

    // Polls a reading until it answers `expected` (bounded).
    bool until(const QString &command, const QString &expected, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            if (send(command) == expected)
                return true;
            QTest::qWait(50);
        }
        last = send(command).toStdString();
        return false;
    }

    QProcess process;
    std::string last;
};

// Event ID typed, Enter, room and role chosen in the device form, "confirm".
void setUp(Device &d, const QString &prefix, const QString &role)
{
    ASSERT_EQ(d("wait consoleSetting"), "ok");
    ASSERT_EQ(d("prefix " + prefix), "ok");
    ASSERT_EQ(d("click consoleSetting"), "ok");
    ASSERT_EQ(d("type eventIdField DEMO2026"), "ok");
    ASSERT_EQ(d("key eventIdField Return"), "ok");
    ASSERT_EQ(d("wait deviceFormDialog"), "ok");
    ASSERT_EQ(d("choose Room Main Hall"), "ok");
    ASSERT_EQ(d("choose Role " + role), "ok");
    ASSERT_EQ(d("click deviceFormConfirm"), "ok");
    // The set-up page closes and the clock shows again.
    ASSERT_EQ(d("wait digit1"), "ok");
}

TEST(SetupEndToEnd, TwoDevicesSetUpThroughTheWizardRunOneClock)
{
    VenueServer server;
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    const QString prefix = QString("http://127.0.0.1:%1/events/").arg(server.port());
    QTemporaryDir consoleDocs, displayDocs;
    Device console(consoleDocs.path());
    Device display(displayDocs.path());

    ASSERT_NO_FATAL_FAILURE(setUp(console, prefix, "Console"));
    ASSERT_NO_FATAL_FAILURE(setUp(display, prefix, "Display"));

    EXPECT_TRUE(console.until("status", "ok room: Main Hall, console: 1, dispaly: 1"))
        << console.last;
    // The display shows no controls of its own.
    EXPECT_EQ(display("text startButton").rfind("err", 0), 0u);

    // Start: the display counts down with the console.
    ASSERT_EQ(console("click plus60"), "ok");
    ASSERT_EQ(console("click startButton"), "ok");
    EXPECT_TRUE(display.until("time", "ok 00:59")) << display.last;
    // Pause: both stop at the same second.
    ASSERT_EQ(console("click pauseButton"), "ok");
    const std::string paused = console("time");
    EXPECT_TRUE(display.until("time", QString::fromStdString(paused))) << display.last;
    QTest::qWait(1500);
    EXPECT_EQ(display("time"), paused);
    // Reset: both show the duration again.
    ASSERT_EQ(console("click resetButton"), "ok");
    EXPECT_TRUE(display.until("time", "ok 01:00")) << display.last;
    // Blink, and its end.
    ASSERT_EQ(console("click blinkButton"), "ok");
    EXPECT_TRUE(display.until("blinking", "ok yes")) << display.last;
    ASSERT_EQ(console("click blinkStopButton"), "ok");
    EXPECT_TRUE(display.until("blinking", "ok no")) << display.last;
}

} // namespace
