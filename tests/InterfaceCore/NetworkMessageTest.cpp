// Network messages against a local HTTP stub: the body's exact bytes in the
// plain and the keyed form, decoded answers, failures for bad, cut and late
// answers, and nothing sent without endpoint or key.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkReply>

#include "InterfaceCore/NetworkMessageManager.h"
#include "InterfaceCore/InterfaceTestSupport.h"

namespace {

using InterfaceTest::HttpStub;
using InterfaceTest::httpOk;

const std::string kKey = "k3y0123456789abcdefghijklm";

struct NetworkFixture : ::testing::Test {
    void SetUp() override
    {
        InterfaceTest::ensureApplication();
        QCoreApplication::setApplicationName("Ovt Corvane");
        QCoreApplication::setApplicationVersion("3.100");
    }
};

TEST_F(NetworkFixture, PlainAndKeyedBodiesHaveTheExactBytes)
{
    HttpStub stub(httpOk("fine"));
    NetworkMessageManager manager(nullptr, stub.url());
    manager.addField("camera", "Canon EOS");
    std::string answer;
    ASSERT_TRUE(NetworkMessageManager::waitForReply(manager.sendMessage("getInstaller"), 5000, answer));
    EXPECT_EQ(stub.body().toStdString(), "action=getInstaller&camera=Canon%20EOS&appVersion=3.100");
    EXPECT_TRUE(stub.headers().contains("User-Agent: Ovt Corvane"));
    EXPECT_TRUE(stub.headers().contains("application/x-www-form-urlencoded"));
    EXPECT_EQ(answer, "fine");

    // The second message carries only its own fields.
    HttpStub keyedStub(httpOk("JH9BBwc3U05TVA=="));
    NetworkMessageManager keyed(nullptr, keyedStub.url());
    keyed.setKey(kKey);
    keyed.setSalt("s4l");
    keyed.setModulus(251);
    keyed.setEnabled(true);
    keyed.addField("old", "dropped");
    keyed.clearPayload();
    keyed.addField("camera", "Canon EOS");
    ASSERT_TRUE(NetworkMessageManager::waitForReply(keyed.sendMessage("pullCalibration"), 5000, answer));
    EXPECT_EQ(keyedStub.body().toStdString(),
              "action=pullCalibration&payload=TVcaXlBFWAZ%2BXi8sK0tCQjE5K1wdDvDU4fT2J%2FojcmJ9ZGdp"
              "&hash=9e67d52da565aa5c315150df405a88243f6b78b5");
    // The answer decodes up to its first zero byte.
    EXPECT_EQ(keyed.decodeReply(answer), "OK:42");
}

TEST_F(NetworkFixture, ScramblingUndoesItselfAndBadAnswersGiveTheErrorResult)
{
    NetworkMessageManager manager(nullptr, "");
    manager.setKey(kKey);
    manager.setModulus(251);
    QByteArray payload = "&a=1&b=two";
    QByteArray bytes = payload;
    NetworkMessageManager::scramble(bytes, kKey, 251);
    EXPECT_NE(bytes, payload);
    EXPECT_EQ(manager.decodeReply(bytes.toBase64().toStdString()), payload.toStdString());
    EXPECT_EQ(manager.decodeReply("not base64 at all!"), "NMM-Error");
    NetworkMessageManager keyless(nullptr, "");
    EXPECT_EQ(keyless.decodeReply("JH9BBwc3U05TVA=="), "NMM-Error");
}

TEST_F(NetworkFixture, TruncatedAndLateAnswersFail)
{
    HttpStub truncated("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort");
    NetworkMessageManager a(nullptr, truncated.url());
    std::string answer = "x";
    EXPECT_FALSE(NetworkMessageManager::waitForReply(a.sendMessage("ping"), 5000, answer));
    EXPECT_EQ(answer, "");

    HttpStub silent{QByteArray()};
    NetworkMessageManager b(nullptr, silent.url());
    EXPECT_FALSE(NetworkMessageManager::waitForReply(b.sendMessage("ping"), 300, answer));
    EXPECT_FALSE(silent.body().isEmpty()); // it was sent, the answer never came
}

TEST_F(NetworkFixture, NothingIsSentWithoutEndpointKeyOrSafeScheme)
{
    InterfaceTest::LogRecorder log;
    NetworkMessageManager none(nullptr, "");
    none.addField("a", "b");
    EXPECT_EQ(none.sendMessage("ping"), nullptr);
    EXPECT_TRUE(none.pendingPayload().isEmpty());
    std::string answer;
    EXPECT_FALSE(NetworkMessageManager::waitForReply(nullptr, 1000, answer));

    HttpStub stub(httpOk("x"));
    NetworkMessageManager keyless(nullptr, stub.url());
    keyless.setModulus(251);
    keyless.setEnabled(true);
    EXPECT_TRUE(log.contains(" warning - network message manager - key not set"));
    EXPECT_EQ(keyless.sendMessage("pushCalibration"), nullptr);
    keyless.setKey(kKey);
    EXPECT_NE(keyless.sendMessage("pushCalibration"), nullptr);

    for (const char* endpoint : {"http://example.com/m.php", "ftp://127.0.0.1/m", "file:///tmp/m"})
        EXPECT_FALSE(NetworkMessageManager::isAllowedEndpoint(endpoint)) << endpoint;
    for (const char* endpoint : {"https://example.com/m.php", "http://127.0.0.1:8080/m", "http://localhost/m"})
        EXPECT_TRUE(NetworkMessageManager::isAllowedEndpoint(endpoint)) << endpoint;
}

} // namespace
