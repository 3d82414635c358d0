// Traffic statistics: the counts, the report's texts and number format, and the counts the client's
// connection feeds.
#include "net/NetDataAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <locale>
#include <memory>
#include <string>
#include <vector>

#include "config/I18N.h"
#include "config/LanguageMgr.h"
#include "config/XMLUtil.h"
#include "engine/core/DisplayLocale.h"
#include "engine/core/Services.h"
#include "engine/io/IoService.h"
#include "net/ClientNet.h"
#include "net/NetTestSupport.h"
#include "net/c2s.h"
#include "net/s2c.h"
#include "sproto/SpProtocol.h"
#include "sproto/SpRpc.h"
#include "sproto/SpRpcResult.h"
#include "sproto/SpStream.h"
#include "support/PlayerFixture.h"

namespace {

// A comma for the decimal point and dots between thousands.
struct CommaDecimals : std::numpunct<wchar_t> {
    wchar_t do_decimal_point() const override { return L','; }
    wchar_t do_thousands_sep() const override { return L'.'; }
    // The single byte of value 3 is a group size that repeats, so 2931640 is written as 2.931.640.
    std::string do_grouping() const override { return "\3"; }
};

class NetDataAnalysisTest : public Testing::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        LanguageMgr::instance().language = 0;
        auto reader = XMLUtil::GetXMLFromString(R"(<root>
            <item key="2" value_zh="Sent:{0}Byte/{1}KB/{2}M"/>
            <item key="3" value_zh="Received:{0}Byte/{1}KB/{2}M"/>
        </root>)");
        // Keys 2 and 3 are the templates of the report's two total lines, so the exact texts
        // expected below depend on this load.
        ASSERT_TRUE(I18N::instance().Load(*reader));
        Engine::Services::ResetForTests();
        NetDataAnalysis::SetOpenNetAnalysis(true);
    }
    void TearDown() override {
        NetDataAnalysis::SetOpenNetAnalysis(false);
        Engine::Services::ResetForTests();
        // The locale test passes the address of a local variable, so the pointer is cleared here
        // before a later test can format through it.
        Engine::SetDisplayLocaleForTests(nullptr);
        PlayerTest::TearDown();
    }

    static std::string Report() { return NetDataAnalysis::GetInstance().GetDeBugInfo(); }

    // A dispatched message of proto whose frame body has n bytes.
    static void Received(const std::string& proto, int n) {
        SpRpcResult result(1, std::make_shared<SpProtocol>(proto, 1), SpRpcOp::Response, nullptr);
        // The buffer is 8 bytes longer than the body, so a count taken from the buffer's size
        // would show 1032 instead of 1024 in the totals test.
        SpStream stream(std::vector<uint8_t>(static_cast<std::size_t>(n) + 8), 4, n, n);
        NetDataAnalysis::RecieveData(result, stream);
    }
};

TEST_F(NetDataAnalysisTest, NothingIsCountedWhileSwitchedOff) {
    NetDataAnalysis::SetOpenNetAnalysis(false);
    EXPECT_FALSE(NetDataAnalysis::GetOpenAnalysis());
    NetDataAnalysis::SendData("sayhello", std::vector<uint8_t>(10));
    NetDataAnalysis::SendData("sayhello", 10);
    Received("sayhello", 10);
    EXPECT_EQ(Report(), "\nSent:0Byte/0KB/0M\nReceived:0Byte/0KB/0M");
    EXPECT_EQ(Report(), Report());
}

TEST_F(NetDataAnalysisTest, TotalsPerProtocolInTheOrderFirstSeen) {
    NetDataAnalysis::SendData("sayhello", std::vector<uint8_t>(10));
    NetDataAnalysis::SendData("heartbeat", 4);
    NetDataAnalysis::SendData("sayhello", 20);
    Received("sayhello", 1024);
    // The two sayhello sends merge into the first row, 10 + 20 = 30, and heartbeat adds 4 for a
    // total of 34. Rows print KB and M with three and six fixed decimals (30 / 1024 gives 0.029),
    // while the total lines print the unpadded value, 34 / 1024 = 0.033203125.
    const std::string expected =
        "Proto:sayhello,Size:30Byte/0.029KB/0.000029M    Proto:heartbeat,Size:4Byte/0.004KB/0.000004M    "
        "\nSent:34Byte/0.033203125KB/3.2424927e-05M"
        "Proto:sayhello,Size:1024Byte/1.000KB/0.000977M    "
        "\nReceived:1024Byte/1KB/0.0009765625M";
    EXPECT_EQ(Report(), expected);
    EXPECT_EQ(Report(), expected);  // nothing counted in between
}

TEST_F(NetDataAnalysisTest, NumbersInTheUsersLocale) {
    // The user's locale, not the process-wide one, which stays "C".
    const std::locale user(std::locale::classic(), new CommaDecimals);
    Engine::SetDisplayLocaleForTests(&user);
    NetDataAnalysis::GetInstance().AddSendData("big", 2'000'000);
    NetDataAnalysis::GetInstance().AddSendData("big", 3'000'000'000);  // beyond 32 bits
    // The totals are kept exactly; the KB and MB figures are single-precision, as the report has them.
    const std::string report = Report();
    // Four spaces end a row, so this cuts out the first one. The byte count stays ungrouped while
    // KB and M follow the locale. 3002000000 / 1024 is 2931640.625, but single precision has steps
    // of 0.25 at that size and yields 2931640.5.
    EXPECT_EQ(report.substr(0, report.find("    ")),
              "Proto:big,Size:3002000000Byte/2.931.640,500KB/2.862,930176M");
}

TEST_F(NetDataAnalysisTest, TheClientsConnectionFeedsTheCounts) {
    ClientNet* net = ClientNet::instance();
    RemoteConnection& connection = net->connection();
    ASSERT_TRUE(connection.Initialize(
        s2c::sproto, c2s::sproto, "package", [](const auto&) {}, false));
    auto recorder = std::make_shared<NetTest::StateRecorder>();
    connection.AddNetStateListener(recorder);
    NetTest::RawPeer peer;
    connection.Connect("127.0.0.1", peer.port(), false);
    ASSERT_TRUE(NetTest::WaitUntil([&] {
        connection.Update(0.0f);
        return recorder->Saw(NetState::ConnectSuccess);
    }));
    ASSERT_TRUE(peer.Accept());

    // Session 7 is registered by this send, which lets the answer framed for session 7 below find
    // its protocol.
    connection.Send("sayhello", std::vector<uint8_t>{1, 2, 3}, 3, 7, 1);
    const std::vector<uint8_t> frame = NetTest::SayHelloAnswerFrame(7);
    const int before = RemoteConnection::recvCount();
    ASSERT_TRUE(peer.Send(frame));
    ASSERT_TRUE(NetTest::WaitUntil(
        [&] { return RemoteConnection::recvCount() - before >= static_cast<int>(frame.size()); }));
    // The receive count grows before the frames are cut, so the service must finish that
    // completion before the queue is pumped. The 0.1 seconds below then exceed the pump's
    // interval, which the zero-time updates above left untouched.
    Engine::IoService::Shared().Drain();
    connection.Update(0.1f);

    const std::string report = Report();
    EXPECT_EQ(report.substr(0, report.find("    ")), "Proto:sayhello,Size:3Byte/0.003KB/0.000003M");
    // The received size leaves out the 2-byte length prefix, just as the sent row shows 3 bytes
    // and not 5.
    EXPECT_NE(report.find("Proto:sayhello,Size:" + std::to_string(frame.size() - 2) + "Byte/"),
              std::string::npos)
        << report;
    connection.Close();
}

}  // namespace
