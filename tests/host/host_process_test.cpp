// The host program as users start it: exit codes, its one line when the application library is
// missing or wrong, and what it hands the library.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

struct ProgramRun
{
    // Stays -1 when the program times out or ends abnormally.
    int code = -1;
    QString out;
    QString err;
};

// A copy of the program in a directory of its own, with `library` (if any) as data/app.so.
class Installation
{
public:
    // Copies the built program into a temporary directory of its own; a library, when given, goes
    // to data/app.so beside it, and with none there is no data directory at all.
    explicit Installation(const QString &library = {})
    {
        program_ = dir_.filePath(QStringLiteral("cuewise"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(CUEWISE_HOST_PROGRAM), program_));
        if (!library.isEmpty()) {
            EXPECT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("data")));
            EXPECT_TRUE(QFile::copy(library, libraryPath()));
        }
    }

    QString libraryPath() const { return dir_.filePath(QStringLiteral("data/app.so")); }

    ProgramRun run(const QStringList &arguments = {}) const
    {
        QProcess process;
        // A runtime directory of its own, so Qt has no warning of its own to add to stderr.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A separate temporary directory serves as the runtime directory for each installation.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        process.setProcessEnvironment(environment);
        process.start(program_, arguments);
        ProgramRun run;
        // A run gets 30 seconds; on timeout the process is killed and the result keeps code -1 and
        // empty output.
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        // A crash reports -1 rather than whatever exit code Qt gives an abnormal exit.
        run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

private:
    QTemporaryDir dir_;
    QTemporaryDir runtime_;
    QString program_;
};

TEST(HostProcess, EndsWithCodeOneAndOneLineNamingTheLibrary)
{
    struct Case
    {
        const char *name;
        QString library; // empty: no data directory at all
        QString says;
    };
    QTemporaryDir junkDir;
    const QString junk = junkDir.filePath(QStringLiteral("junk.so"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library\n");
    file.close();

    // Three ways the library can fail: not there, not loadable, and loadable but lacking the entry
    // point.
    const Case cases[] = {
        {"missing", {}, QStringLiteral("is missing")},
        {"not a library", junk, QStringLiteral("cannot load the application library")},
        {"no entry point", QStringLiteral(CUEWISE_NO_ENTRY_LIBRARY),
         QStringLiteral("has no entry point cuewise_app_main")},
    };
    for (const auto &c : cases) {
        const Installation installation(c.library);
        const ProgramRun run = installation.run();
        EXPECT_EQ(run.code, 1) << c.name;
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
        // Exactly one line on stderr, prefixed "cuewise: ", naming the library path and the
        // reason, and nothing on stdout.
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("cuewise: "))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(installation.libraryPath())) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
    }
}

TEST(HostProcess, HandsTheLibraryItsArgumentsServicesAndAHiddenWindow)
{
    const Installation installation(QStringLiteral(CUEWISE_ECHO_LIBRARY));
    // Non-ASCII text, an empty string and one argument with a space must each arrive as one
    // element, unchanged.
    const QStringList arguments = {QStringLiteral("plain"), QStringLiteral("Zo\u00eb \u4f1a\u573a"),
                                   QString(), QStringLiteral("--flag=a b")};
    const ProgramRun run = installation.run(arguments);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const auto seen = nlohmann::json::parse(run.out.toStdString());
    EXPECT_EQ(seen["arguments"],
              nlohmann::json({"plain", "Zo\xc3\xab \xe4\xbc\x9a\xe5\x9c\xba", "", "--flag=a b"}));
    EXPECT_EQ(seen["title"], "cuewise");
    EXPECT_EQ(seen["visible"], false);
    // The window handed over is titled "cuewise", still hidden, at 10,10 with size 1280 by 720.
    EXPECT_EQ(seen["geometry"], nlohmann::json({10, 10, 1280, 720}));
    // Every service pointer handed to the library is set.
    for (const char *name :
         {"windowManager", "networkState", "screenInfo", "urlLauncher", "windowActivator"})
        EXPECT_EQ(seen["services"][name], true) << name;
}

} // namespace
