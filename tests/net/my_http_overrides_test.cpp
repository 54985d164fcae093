// The process-wide HTTP settings: certificates are always checked, whatever was set before.
#include "net/my_http_overrides.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace cuewise {
namespace {

// Reads a test fixture from the source tree named by CUEWISE_SOURCE_DIR; a missing or unreadable
// file yields an empty array, which the null-certificate and null-key assertions of the caller
// then stop on.
QByteArray fixture(const char *name)
{
    QFile file(qEnvironmentVariable("CUEWISE_SOURCE_DIR") + "/tests/net/fixtures/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(MyHttpOverridesTest, InstallTurnsVerificationBackOn)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    // Makes the process default lax first, so the check below shows install() replacing a
    // verification mode set earlier rather than just keeping Qt's default; this change to the
    // default outlives the test.
    QSslConfiguration lax = QSslConfiguration::defaultConfiguration();
    lax.setPeerVerifyMode(QSslSocket::VerifyNone);
    QSslConfiguration::setDefaultConfiguration(lax);

    MyHttpOverrides::install();
    EXPECT_TRUE(MyHttpOverrides::installed());
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
}

// A server with a self-signed certificate (a test-only key in fixtures/) is refused by a client
// built with the installed settings, and accepted once its certificate is trusted explicitly:
// the refusal is the certificate check, not a broken set-up.
TEST(MyHttpOverridesTest, AnUntrustedCertificateIsRefused)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    const QSslCertificate certificate(fixture("test_server.crt"), QSsl::Pem);
    const QSslKey key(fixture("test_server.key"), QSsl::Rsa, QSsl::Pem);
    ASSERT_FALSE(certificate.isNull());
    ASSERT_FALSE(key.isNull());

    QSslServer server;
    QSslConfiguration serverConfig = QSslConfiguration::defaultConfiguration();
    serverConfig.setLocalCertificate(certificate);
    serverConfig.setPrivateKey(key);
    // The server asks no certificate of the client, so only the client's check of the server can
    // fail.
    serverConfig.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(serverConfig);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));

    MyHttpOverrides::install();

    struct Outcome
    {
        bool encrypted = false;
        QList<QSslError> errors;
    };
    auto attempt = [&](bool trustFixture) {
        Outcome outcome;
        // A QSslSocket starts from the process default configuration, so the client carries
        // whatever install() left there; trusting the fixture adds it as a CA on top of that.
        QSslSocket client;
        if (trustFixture) {
            QSslConfiguration config = client.sslConfiguration();
            config.addCaCertificate(certificate);
            client.setSslConfiguration(config);
        }
        QObject::connect(&client, &QSslSocket::sslErrors,
                         [&](const QList<QSslError> &errors) { outcome.errors = errors; });
        QObject::connect(&client, &QSslSocket::encrypted, [&] { outcome.encrypted = true; });
        client.connectToHostEncrypted("127.0.0.1", server.serverPort());
        // Waits for either a finished handshake or a dropped socket, since sslErrors is not
        // ignored and the connection is then abandoned; ten seconds bounds a hang.
        const bool settled = QTest::qWaitFor(
            [&] {
                return outcome.encrypted || client.state() == QAbstractSocket::UnconnectedState;
            },
            10000);
        EXPECT_TRUE(settled);
        return outcome;
    };

    const Outcome untrusted = attempt(false);
    EXPECT_FALSE(untrusted.encrypted);
    ASSERT_FALSE(untrusted.errors.isEmpty());
    // Only the first reported error is checked, and it must name the self-signed certificate.
    EXPECT_EQ(untrusted.errors.front().error(), QSslError::SelfSignedCertificate);

    const Outcome trusted = attempt(true);
    EXPECT_TRUE(trusted.encrypted);
    EXPECT_TRUE(trusted.errors.isEmpty());
}

} // namespace
} // namespace cuewise
