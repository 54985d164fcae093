// Show control through the real venue server: HTTP and OSC commands reach the room's
// cuewise-device console, which carries them out, and both cuewise-device displays follow.
#include "support/device_process.h"
#include "support/venue_server.h"

#include <QDateTime>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

using cuewise::testing::DeviceProcess;
using cuewise::testing::VenueServer;
using Json = nlohmann::ordered_json;

namespace {

// Holds one HTTP reply: status stays 0 and body stays null when no reply finishes within the wait,
// so every assertion on a timed-out request fails rather than throwing.
struct Answer
{
    int status = 0;
    Json body;
};

// Builds the URL from the server's port and an already percent-encoded path, adds a Bearer key
// only when one is given, and spins the event loop for up to 10 seconds while the reply runs.
Answer httpGet(const VenueServer &server, const QString &path, const QByteArray &key = {})
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1%2").arg(server.port()).arg(path)));
    if (!key.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + key);
    // Declared after the manager, so the reply is destroyed first on every return path.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
        return {};
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Parsing with exceptions off turns an empty or non-JSON body into a discarded value, so later
    // field comparisons simply fail.
    answer.body = Json::parse(reply->readAll().toStdString(), nullptr, false);
    return answer;
}

// The few OSC messages the test sends: an address and text or 32-bit integer arguments.
QByteArray oscPadded(QByteArray text)
{
    // At least one null is always added, then more up to a multiple of 4: "abc" becomes 4 bytes,
    // "abcd" becomes 8.
    text.append('\0');
    while (text.size() % 4)
        text.append('\0');
    return text;
}

// Writes the padded address, then a padded type-tag string of ',' plus one tag per argument, then
// the argument data in the same order; only a QVariant holding exactly Int becomes 'i', and
// anything else is sent as text.
QByteArray oscMessage(const QByteArray &address, const QList<QVariant> &args)
{
    QByteArray tags = ",";
    QByteArray data;
    for (const QVariant &arg : args) {
        if (arg.typeId() == QMetaType::Int) {
            tags += 'i';
            const quint32 v = quint32(arg.toInt());
            // Big-endian, most significant byte first: 120 becomes 00 00 00 78, and a negative
            // value goes out as its two's-complement bits.
            data.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
        } else {
            tags += 's';
            data += oscPadded(arg.toString().toUtf8());
        }
    }
    // Example: "/cuewise/add" with {"stage", 120} gives a 16-byte address, ",si" in 4 bytes,
    // "stage" in 8 and the integer in 4, 32 bytes in all.
    return oscPadded(address) + oscPadded(tags) + data;
}

// The texts of a received message, in order ("/cuewise/state", then its text arguments).
QStringList oscTexts(const QByteArray &packet)
{
    QStringList out;
    qsizetype at = 0;
    // Reads up to the next null and moves `at` to the 4-byte boundary after it: a null at index 3
    // gives 4, one at 12 gives 16; with no null left it returns an empty string and leaves `at`
    // where it is.
    const auto text = [&] {
        const qsizetype end = packet.indexOf('\0', at);
        if (end < 0)
            return QString();
        const QString s = QString::fromUtf8(packet.mid(at, end - at));
        at = (end + 4) & ~qsizetype(3);
        return s;
    };
    out << text();
    const QString tags = text();
    // mid(1) skips the leading ','; tags other than 's' and 'i' add nothing and do not advance
    // `at`, so data after them is read out of step.
    for (const QChar tag : tags.mid(1)) {
        if (tag == 's') {
            out << text();
        } else if (tag == 'i' && at + 4 <= packet.size()) {
            const auto *b = reinterpret_cast<const uchar *>(packet.constData() + at);
            out << QString::number(qint32(quint32(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]));
            at += 4;
        }
    }
    return out;
}

// A console and two displays of one room, all joined and in step.
struct Room
{
    // The console is constructed first, then display a, then display b, matching the member order,
    // all on the same room of the same server.
    explicit Room(const VenueServer &server, const QString &room = "Main Hall")
        : console(server.url().toString(), room, "Console")
        , a(server.url().toString(), room, "Display")
        , b(server.url().toString(), room, "Display")
    {}
    bool ready()
    {
        // && stops at the first wait that fails, so a display is only checked once the console
        // already counts two displays.
        return console.waitFor([](const Json &s) { return s["displays"] == 2; }) &&
               a.waitFor([](const Json &s) { return s["view"] == "display"; }) &&
               b.waitFor([](const Json &s) { return s["view"] == "display"; });
    }
    // Both displays meet the condition.
    bool displays(const std::function<bool(const Json &)> &condition)
    {
        // Display b is waited on only after display a has met the condition.
        return a.waitFor(condition) && b.waitFor(condition);
    }
    DeviceProcess console, a, b;
};

// Builds a predicate for a stopped timer that shows exactly t seconds, used after pause, add, set
// and preset, where the time must not move.
const auto atTime = [](int t) {
    return [t](const Json &s) {
        return s["currentTime"] == t && s["running"] == false;
    };
};

TEST(ShowControlVenue, HttpCommandsDriveEveryDisplayThroughTheConsole)
{
    VenueServer server;
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    Room room(server);
    ASSERT_TRUE(room.ready()) << room.console.last.dump();
    // Adds one preset to the console; index 0 later reads "05:00", so the console has exactly one
    // preset when index 3 is asked for.
    room.console.send("preset add 300 60\n");
    ASSERT_TRUE(room.console.waitFor([](const Json &s) { return s["presets"].size() == 1; }));

    const QString base = "/api/v1/rooms/Main%20Hall/";
    Answer answer = httpGet(server, base + "start");
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(answer.body["state"]["running"], true);
    ASSERT_TRUE(room.displays([](const Json &s) { return s["running"] == true; }));

    ASSERT_EQ(httpGet(server, base + "pause").status, 200);
    ASSERT_TRUE(room.displays([](const Json &s) { return s["running"] == false; }));
    // Read from the console only after both displays have stopped, so all three devices should
    // share this second.
    const int before = room.console.state()["currentTime"].get<int>();
    ASSERT_TRUE(room.displays(atTime(before)));

    answer = httpGet(server, base + "add?seconds=60");
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(answer.body["state"]["currentTime"], before + 60);
    ASSERT_TRUE(room.displays(atTime(before + 60))) << room.a.last.dump();

    // Set replaces the time outright, whatever the earlier value was.
    ASSERT_EQ(httpGet(server, base + "set?seconds=90").status, 200);
    ASSERT_TRUE(room.displays(atTime(90))) << room.a.last.dump();

    answer = httpGet(server, base + "preset?index=0");
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(answer.body["state"]["remaining"], "05:00");
    ASSERT_TRUE(room.displays(atTime(300))) << room.a.last.dump();
    answer = httpGet(server, base + "preset?index=3");
    EXPECT_EQ(answer.status, 409);
    EXPECT_EQ(answer.body["error"], "no preset 3 (the console has 1)");

    // Until a time of day 20 minutes on (its minute): the time left until then, everywhere.
    const QDateTime now = QDateTime::currentDateTime();
    // The target keeps only the hour and minute, dropping seconds, and moves to the next day if
    // that lands at or before now; left rounds up to whole seconds, e.g. now 10:00:30 gives
    // 10:20:00 and 1170.
    const QTime at = now.time().addSecs(1200);
    QDateTime target(now.date(), QTime(at.hour(), at.minute()));
    if (target <= now)
        target = target.addDays(1);
    const int left = int((now.msecsTo(target) + 999) / 1000);
    answer = httpGet(server, base + "until?time=" + at.toString("HH:mm"));
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    // Allows up to 3 seconds below the expected value for the delay between the request and the
    // display's reading.
    const auto nearLeft = [left](const Json &s) {
        return s["currentTime"].get<int>() <= left && s["currentTime"].get<int>() >= left - 3;
    };
    ASSERT_TRUE(room.displays(nearLeft)) << room.a.last.dump() << " expected about " << left;
    // A time two minutes back lies almost a day ahead once it wraps to the next day, and the
    // console refuses it with 409.
    answer = httpGet(server, base + "until?time=" + now.time().addSecs(-120).toString("HH:mm"));
    EXPECT_EQ(answer.status, 409);
    EXPECT_TRUE(QString::fromStdString(answer.body["error"].get<std::string>())
                    .endsWith("is more than 99:59 away"))
        << answer.body.dump();
    // Loads preset 0 again so the room summary at the end reads 300.
    ASSERT_EQ(httpGet(server, base + "preset?index=0").status, 200);

    // The console printed each command it carried out; the displays none.
    std::vector<std::string> done;
    for (const Json &line : room.console.commandLines())
        done.push_back(line["command"].get<std::string>() + (line["ok"] == true ? "" : "!"));
    EXPECT_EQ(done, (std::vector<std::string>{"start", "pause", "add", "set", "preset", "preset!",
                                              "until", "until!", "preset"}));
    EXPECT_TRUE(room.a.commandLines().empty());
    EXPECT_TRUE(room.b.commandLines().empty());

    // The room summary, without a command suffix, gives the counts of joined devices and the
    // console's time.
    answer = httpGet(server, "/api/v1/rooms/Main%20Hall");
    EXPECT_EQ(answer.body["consoles"], 1);
    EXPECT_EQ(answer.body["displays"], 2);
    EXPECT_EQ(answer.body["currentTime"], 300);
}

TEST(ShowControlVenue, OscCommandsAndStateFeedback)
{
    VenueServer::Settings settings;
    settings.osc = true;
    VenueServer server(settings);
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    ASSERT_GT(server.oscPort(), 0);
    Room room(server, "stage");
    ASSERT_TRUE(room.ready()) << room.console.last.dump();

    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
    const auto send = [&](const QByteArray &address, const QList<QVariant> &args) {
        udp.writeDatagram(oscMessage(address, args), QHostAddress::LocalHost,
                          quint16(server.oscPort()));
    };
    // Subscribing first lets this socket receive the state messages that follow.
    send("/cuewise/subscribe", {QString("stage")});
    send("/cuewise/start", {QString("stage")});
    ASSERT_TRUE(room.displays([](const Json &s) { return s["running"] == true; }));
    send("/cuewise/pause", {QString("stage")});
    ASSERT_TRUE(room.displays([](const Json &s) { return s["running"] == false; }));
    const int before = room.console.state()["currentTime"].get<int>();
    // 120 is sent as an 'i' argument because it is an int QVariant.
    send("/cuewise/add", {QString("stage"), 120});
    ASSERT_TRUE(room.displays(atTime(before + 120))) << room.a.last.dump();
    send("/cuewise/start", {QString("stage")});

    // The subscriber hears the running state: room, remaining, phase, running.
    QStringList running;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            while (udp.hasPendingDatagrams()) {
                // The buffer is sized to each datagram before reading, so every whole packet is
                // parsed.
                QByteArray packet(int(udp.pendingDatagramSize()), '\0');
                udp.readDatagram(packet.data(), packet.size());
                const QStringList texts = oscTexts(packet);
                // The states of the first start (at 00:00) came before the two minutes.
                if (texts.size() == 5 && texts[0] == "/cuewise/state" && texts[4] == "1" &&
                    texts[2].startsWith("0") && texts[2] != "00:00")
                    running = texts;
            }
            return !running.isEmpty();
        },
        15000));
    EXPECT_EQ(running[1], "stage");
    // A countdown from about two minutes should show 01:xx or 02:xx.
    EXPECT_TRUE(QRegularExpression("^0[12]:[0-5][0-9]$").match(running[2]).hasMatch())
        << running[2].toStdString();
    EXPECT_EQ(running[3], "green");
}

TEST(ShowControlVenue, RefusalsRelayNothing)
{
    VenueServer::Settings settings;
    settings.apiKey = "venue-key";
    VenueServer server(settings);
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    Room room(server);
    ASSERT_TRUE(room.ready()) << room.console.last.dump();
    // A display alone in another room, with no console there, for the 409 case.
    DeviceProcess lonely(server.url().toString(), "Side Room", "Display");
    ASSERT_TRUE(lonely.waitFor([](const Json &s) { return s["view"] == "display"; }));

    // With an API key configured, a missing key and a wrong key in the query string both get 401.
    EXPECT_EQ(httpGet(server, "/api/v1/rooms/Main%20Hall/start").status, 401);
    EXPECT_EQ(httpGet(server, "/api/v1/rooms/Main%20Hall/start?key=wrong").status, 401);
    // The server refuses the room with no console with 409 and an unknown room with 404, and none
    // of these refusals reaches a console.
    EXPECT_EQ(httpGet(server, "/api/v1/rooms/Side%20Room/start", "venue-key").status, 409);
    EXPECT_EQ(httpGet(server, "/api/v1/rooms/Nowhere/start", "venue-key").status, 404);
    EXPECT_EQ(httpGet(server, "/api/v1/rooms/Main%20Hall/set?seconds=6000", "venue-key").status,
              400);
    // A command that is carried out marks the point after which nothing else may have happened.
    ASSERT_EQ(httpGet(server, "/api/v1/rooms/Main%20Hall/blink", "venue-key").status, 200);
    ASSERT_TRUE(room.displays([](const Json &s) { return s["blinking"] == true; }));
    // Exactly one console command line shows that none of the refused requests before it were
    // relayed.
    ASSERT_EQ(room.console.commandLines().size(), 1u);
    EXPECT_EQ(room.console.commandLines()[0]["command"], "blink");
    for (DeviceProcess *d : {&room.a, &room.b})
        EXPECT_FALSE(d->printedSince(0, [](const Json &s) { return s["running"] == true; }));
    EXPECT_TRUE(lonely.commandLines().empty());
}

} // namespace

namespace {

// The speaker message a display's state line shows: text, visible, focus, blackout.
Json speakerMessage(const Json &s)
{
    // Returns an object in every case, so callers can look up fields on the copy and get null for
    // a missing message instead of failing on a non-object.
    const Json &m = s["speakerMessage"];
    return m.is_object() ? m : Json::object();
}

} // namespace

TEST(ShowControlVenue, MessageCommandsOverHttpAndOscReachEveryDisplay)
{
    VenueServer::Settings settings;
    settings.osc = true;
    VenueServer server(settings);
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    Room room(server);
    ASSERT_TRUE(room.ready()) << room.console.last.dump();

    const QString base = "/api/v1/rooms/Main%20Hall/";
    // The query decodes to the text "Wrap up now" and the colour "#FF8800".
    Answer answer = httpGet(server, base + "message?text=Wrap%20up%20now&color=%23FF8800");
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(answer.body["state"]["message"]["text"], "Wrap up now");
    ASSERT_TRUE(room.displays([](const Json &s) {
        return speakerMessage(s)["text"] == "Wrap up now" &&
               speakerMessage(s)["color"] == "#FF8800" && speakerMessage(s)["visible"] == true;
    })) << room.a.last.dump();
    // The console counts two displays showing the message.
    ASSERT_TRUE(room.console.waitFor([](const Json &s) { return s["messageSeen"] == 2; }));

    ASSERT_EQ(httpGet(server, base + "focus?on=1").status, 200);
    ASSERT_EQ(httpGet(server, base + "blackout?on=1").status, 200);
    ASSERT_TRUE(room.displays([](const Json &s) {
        return speakerMessage(s)["focus"] == true && speakerMessage(s)["blackout"] == true;
    })) << room.a.last.dump();
    // Refused by the server: nothing reaches the console.
    EXPECT_EQ(httpGet(server, base + "message?text=" + QString(281, 'x')).status, 400);
    // Refused by the server with 400, so neither this nor the over-long text appears in the
    // console's command list below.
    EXPECT_EQ(httpGet(server, base + "blackout?on=maybe").status, 400);
    ASSERT_EQ(httpGet(server, base + "message/hide").status, 200);
    ASSERT_TRUE(room.displays([](const Json &s) { return speakerMessage(s)["visible"] == false; }));

    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
    const auto send = [&](const QByteArray &address, const QList<QVariant> &args) {
        udp.writeDatagram(oscMessage(address, args), QHostAddress::LocalHost,
                          quint16(server.oscPort()));
    };
    // Integer 0 turns blackout and focus off; the message itself takes room, text and colour as
    // three strings.
    send("/cuewise/blackout", {QString("Main Hall"), 0});
    send("/cuewise/focus", {QString("Main Hall"), 0});
    send("/cuewise/message", {QString("Main Hall"), QString("Mic off"), QString("red")});
    ASSERT_TRUE(room.displays([](const Json &s) {
        const Json m = speakerMessage(s);
        return m["text"] == "Mic off" && m["color"] == "red" && m["visible"] == true &&
               m["focus"] == false && m["blackout"] == false;
    })) << room.a.last.dump();

    std::vector<std::string> done;
    for (const Json &line : room.console.commandLines())
        done.push_back(line["command"].get<std::string>());
    // Seven commands in request order across HTTP and OSC; the two 400 refusals are absent.
    EXPECT_EQ(done, (std::vector<std::string>{"message", "focus", "blackout", "message/hide",
                                              "blackout", "focus", "message"}));
}
