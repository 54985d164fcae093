// The speaker message: its checks, what a display applies or ignores, the console's receipt
// count, and the saved list's storage.
#include "app/room/socket_messages.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/speaker_message.h"
#include "repo/doc_store_client.h"
#include "repo/repo_service.h"
#include "support/timer_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace cuewise::test {
namespace {

using Json = nlohmann::ordered_json;

// A complete valid message payload; each member of over replaces or adds one key, so a case
// differs from the valid message only where it says. The round trip at the end of the first test
// compares toJson against this payload.
Json message(Json over = Json::object())
{
    Json m = {{"id", "m1"},     {"text", "Wrap up"}, {"color", "yellow"}, {"visible", true},
              {"flash", false}, {"focus", false},    {"blackout", false}, {"sentAt", 17}};
    for (auto &[key, value] : over.items())
        m[key] = value;
    return m;
}

TEST(SpeakerMessageFormat, ReadsStrictlyAndWritesItsKeysInOrder)
{
    // 280 copies of "é", two bytes each in UTF-8: 560 bytes but 280 characters. They are accepted
    // even with whitespace around them, while one more "é" is refused as 281 characters, so the
    // limit counts characters after trimming.
    std::string accents;
    for (int i = 0; i < 280; ++i)
        accents += "é";
    const struct
    {
        Json payload;
        const char *error; // a part of the refusal, or null when accepted
    } cases[] = {
        {message(), nullptr},
        {message({{"text", "  " + accents + "\t "}}), nullptr},
        {message({{"text", accents + "é"}}), "281 characters"},
        {message({{"text", std::string(281, 'x')}}), "281 characters"},
        {message({{"text", "two\nlines"}}), "control characters"},
        {message({{"text", "c1 \xC2\x85"}}), "control characters"},
        {message({{"text", "bad \xFF utf-8"}}), "UTF-8"},
        {message({{"text", 5}}), "\"text\""},
        {message({{"id", ""}}), "\"id\""},
        {message({{"id", nullptr}}), "\"id\""},
        {message({{"color", "blue"}}), "\"color\""},
        {message({{"color", "#12345G"}}), "\"color\""},
        {message({{"visible", 1}}), "\"visible\""},
        {message({{"sentAt", 1.5}}), "\"sentAt\""},
        {Json::array(), "object"},
    };
    for (const auto &c : cases) {
        // The replace error handler lets the payload holding the invalid byte be dumped for the
        // failure message instead of throwing; 60 characters are enough to tell the cases apart.
        const std::string shown =
            c.payload.dump(-1, ' ', false, Json::error_handler_t::replace).substr(0, 60);
        if (!c.error) {
            EXPECT_NO_THROW(SpeakerMessage::fromJson(c.payload)) << shown;
            continue;
        }
        // A refused payload must throw SocketMessageError whose text contains the case's fragment;
        // any other exception escapes and fails the test.
        try {
            SpeakerMessage::fromJson(c.payload);
            ADD_FAILURE() << "accepted: " << shown;
        } catch (const SocketMessageError &e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
                << shown << ": " << e.what();
        }
    }
    // Absent members take their defaults; the text arrives trimmed.
    const SpeakerMessage m = SpeakerMessage::fromJson({{"id", "x"}, {"text", " hi "}});
    // Absent members read as defaults: colour white, visible false.
    EXPECT_EQ(m.text, "hi");
    EXPECT_EQ(m.color, "white");
    EXPECT_FALSE(m.visible);
    // A full payload read and written again equals the original.
    EXPECT_EQ(SpeakerMessage::fromJson(message()).toJson(), message());
    // Tab and newline become spaces and the other control character is dropped: "a\tb\x01c\nd"
    // gives "a bc d". The literal is split so that "c" is not read as part of the \x01 escape.
    EXPECT_EQ(withoutControlCharacters("a\tb\x01"
                                       "c\nd"),
              "a bc d");
}

// The plate under the text is opaque black for light text colours and opaque white for dark ones,
// for named colours and #RRGGBB alike.
TEST(SpeakerMessageFormat, ThePlateContrastsWithEveryTextColour)
{
    for (const char *light : {"white", "yellow", "green", "red", "#FFC0CB"})
        EXPECT_EQ(messagePlateColor(messageColorValue(light)), 0xFF000000u) << light;
    for (const char *dark : {"#000080", "#202020", "#8B0000"})
        EXPECT_EQ(messagePlateColor(messageColorValue(dark)), 0xFFFFFFFFu) << dark;
}

class SpeakerMessageRoom : public TimerFixture
{
protected:
    // Builds a "message" notification carrying the payload, with the one given source as its
    // sender list.
    SocketNotificationPayload from(const std::string &source, Json payload)
    {
        return SocketNotificationPayload({"stage"}, std::move(payload), "message", {source}, "");
    }
};

TEST_F(SpeakerMessageRoom, ADisplayAppliesValidMessagesOnlyAndFlashesANewOneOnce)
{
    auto vm = makeViewModel();
    // The role Display makes this view-model act as a receiving screen.
    vm->role = "Display";
    // A 5 ms flash period lets the flash finish within the wait below.
    vm->speakerMessage.flashPeriod = std::chrono::milliseconds(5);
    SpeakerMessages::receive(*vm, from("console", message()));
    ASSERT_NE(SpeakerMessages::shown(*vm), nullptr);
    EXPECT_EQ(SpeakerMessages::shown(*vm)->text, "Wrap up");

    // Malformed ones change nothing: the screen keeps the last good message.
    for (const Json &bad : {message({{"id", "m2"}, {"text", std::string(300, 'x')}}),
                            message({{"id", "m3"}, {"visible", "yes"}}), Json(nullptr)}) {
        // A 300-character text, a non-boolean visible and a null payload are each ignored, and the
        // current message stays m1.
        SpeakerMessages::receive(*vm, from("console", bad));
        EXPECT_EQ(vm->speakerMessage.current->id, "m1") << bad.dump().substr(0, 40);
    }
    // A message without sources, or this device's own, is not applied.
    SpeakerMessages::receive(*vm, from("", message({{"id", "m4"}})));
    EXPECT_EQ(vm->speakerMessage.current->id, "m1");

    // flashDim turns on as the flashing message arrives and off again once flashPhasesLeft reaches
    // 0.
    SpeakerMessages::receive(*vm, from("console", message({{"id", "f1"}, {"flash", true}})));
    EXPECT_TRUE(vm->speakerMessage.flashDim);
    ASSERT_TRUE(waitUntil([&] { return vm->speakerMessage.flashPhasesLeft == 0; }));
    EXPECT_FALSE(vm->speakerMessage.flashDim) << "after the flash the message stays";
    // The same message again (a state request's answer) does not flash twice.
    SpeakerMessages::receive(*vm, from("console", message({{"id", "f1"}, {"flash", true}})));
    EXPECT_EQ(vm->speakerMessage.flashPhasesLeft, 0);
    vm->dispose();
}

// The console counts each display once per message: d1's second receipt adds nothing and d2's
// receipt for another id is ignored, giving 1; d2 for the current id gives 2, and d3 cannot raise
// the count above displayCount, 2.
TEST_F(SpeakerMessageRoom, TheConsoleCountsEachDisplaysReceiptForItsCurrentMessageOnce)
{
    auto vm = makeViewModel();
    vm->displayCount = 2;
    // show trims the text and returns no error.
    ASSERT_EQ(SpeakerMessages::show(*vm, "  Mic off  ", "red"), std::nullopt);
    const std::string id = vm->speakerMessage.current->id;
    EXPECT_EQ(vm->speakerMessage.current->text, "Mic off");
    // Sends a "message:receive" notification from member for the message id forId.
    auto receipt = [&](const std::string &member, const std::string &forId) {
        SpeakerMessages::receipt(*vm, SocketNotificationPayload({"stage"},
                                                                {{"member", member}, {"id", forId}},
                                                                "message:receive", {member}, ""));
    };
    receipt("d1", id);
    receipt("d1", id);
    receipt("d2", "an older message");
    EXPECT_EQ(SpeakerMessages::seenCount(*vm), 1);
    receipt("d2", id);
    receipt("d3", id); // left the room since: never more than the displays counted
    EXPECT_EQ(SpeakerMessages::seenCount(*vm), 2);

    // Each change is a new message: the count starts again.
    ASSERT_EQ(SpeakerMessages::setFocus(*vm, true), std::nullopt);
    EXPECT_NE(vm->speakerMessage.current->id, id);
    EXPECT_EQ(SpeakerMessages::seenCount(*vm), 0);
    EXPECT_TRUE(vm->speakerMessage.current->focus);
    EXPECT_EQ(vm->speakerMessage.current->text, "Mic off");

    // Refused at the sender, the current message stays.
    const std::string before = vm->speakerMessage.current->id;
    // Each refusal, 281 characters, a tab or an unknown colour, returns an error and leaves the
    // current message id unchanged.
    EXPECT_NE(SpeakerMessages::show(*vm, std::string(281, 'x')), std::nullopt);
    EXPECT_NE(SpeakerMessages::show(*vm, "tab\there"), std::nullopt);
    EXPECT_NE(SpeakerMessages::setColor(*vm, "purple"), std::nullopt);
    EXPECT_EQ(vm->speakerMessage.current->id, before);
    // After hide nothing is shown, so flash is refused.
    ASSERT_EQ(SpeakerMessages::hide(*vm), std::nullopt);
    EXPECT_EQ(SpeakerMessages::shown(*vm), nullptr);
    EXPECT_NE(SpeakerMessages::flash(*vm), std::nullopt) << "nothing shown, nothing to flash";
}

// Opens its own repository on dir and returns the stored texts, so the reading does not depend on
// any view-model or on the killed child.
std::vector<std::string> savedTexts(const std::string &dir)
{
    SavedMessageRepoService repo(makeSavedMessageClient(dir));
    std::vector<std::string> out;
    for (const SavedMessage &m : repo.fetchAll())
        out.push_back(m.text);
    return out;
}

// Saved messages go to the repository in dir; a second view-model on the same directory loads what
// the first one left.
TEST_F(SpeakerMessageRoom, TheSavedListSurvivesARestart)
{
    QTemporaryDir dir;
    {
        auto vm = makeViewModel();
        vm->speakerMessage.savedRepo = std::make_shared<SavedMessageRepoService>(
            makeSavedMessageClient(dir.path().toStdString()));
        // addSaved trims " 5 minutes " to "5 minutes", as the reload shows.
        ASSERT_EQ(SpeakerMessages::addSaved(*vm, " 5 minutes ", "yellow"), std::nullopt);
        ASSERT_EQ(SpeakerMessages::addSaved(*vm, "Wrap up", "red"), std::nullopt);
        ASSERT_EQ(SpeakerMessages::addSaved(*vm, "Mic off", "white"), std::nullopt);
        // Whitespace-only and 281-character texts are refused and not stored.
        EXPECT_NE(SpeakerMessages::addSaved(*vm, "   ", "white"), std::nullopt);
        EXPECT_NE(SpeakerMessages::addSaved(*vm, std::string(281, 'x'), "white"), std::nullopt);
        // Index 1 is "Wrap up"; deleting it leaves "5 minutes" and "Mic off" in that order.
        SpeakerMessages::deleteSaved(*vm, 1);
        vm->dispose();
    }
    auto vm = makeViewModel();
    vm->speakerMessage.savedRepo =
        std::make_shared<SavedMessageRepoService>(makeSavedMessageClient(dir.path().toStdString()));
    SpeakerMessages::loadSaved(*vm);
    ASSERT_EQ(vm->speakerMessage.saved.size(), 2u);
    EXPECT_EQ(vm->speakerMessage.saved[0].text, "5 minutes");
    EXPECT_EQ(vm->speakerMessage.saved[0].color, "yellow");
    EXPECT_EQ(vm->speakerMessage.saved[1].text, "Mic off");
    vm->dispose();
}

// A child process saves messages in a loop and reports each id on a pipe only after saveOne
// returns; the parent kills it with SIGKILL mid-run and checks that every reported save is in
// storage. All five rounds write to the same directory.
TEST(SavedMessages, AKillDuringASaveLosesNoFinishedSave)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString();
    std::set<std::string> finished;
    for (int round = 0; round < 5; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves this loop: it ends by the kill or by _exit when a pipe write
        // fails. Ids round * 100000 + i stay distinct across rounds.
        if (child == 0) {
            ::close(fds[0]);
            SavedMessageRepoService repo(makeSavedMessageClient(path));
            for (int i = 0;; ++i) {
                SavedMessage m;
                m.id = std::to_string(round * 100000 + i);
                m.text = "message " + *m.id;
                repo.saveOne(m);
                const int n = round * 100000 + i;
                if (::write(fds[1], &n, sizeof n) != sizeof n)
                    ::_exit(1);
            }
        }
        ::close(fds[1]);
        int value = 0;
        // The parent reads 20, 27, 34, 41 and then 48 reports before killing, so the kill lands at
        // a different point each round.
        for (int seen = 0; seen < 20 + round * 7 && ::read(fds[0], &value, sizeof value) > 0;
             ++seen)
            finished.insert("message " + std::to_string(value));
        ::kill(child, SIGKILL);
        // Reports written before the kill but not yet read are finished saves too.
        while (::read(fds[0], &value, sizeof value) == sizeof value)
            finished.insert("message " + std::to_string(value));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The child must have died by the signal, not by _exit.
        ASSERT_TRUE(WIFSIGNALED(status));

        const auto texts = savedTexts(path);
        const std::set<std::string> stored(texts.begin(), texts.end());
        // Storage may also hold a save that finished but was never reported; only reported saves
        // must be present.
        for (const std::string &text : finished)
            ASSERT_TRUE(stored.count(text)) << "round " << round << ": lost " << text;
    }
}

} // namespace
} // namespace cuewise::test
