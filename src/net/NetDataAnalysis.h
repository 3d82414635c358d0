#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class SpRpcResult;
class SpStream;

// Bytes the server connection sends and receives, per protocol, and a text report of the totals.
// Counting is off until SetOpenNetAnalysis(true); the connection feeds every sent body and every
// dispatched message.
class NetDataAnalysis {
public:
    static NetDataAnalysis& GetInstance();

    static void SetOpenNetAnalysis(bool bOpen) { m_openAnalysis.store(bOpen, std::memory_order_relaxed); }
    static bool GetOpenAnalysis() { return m_openAnalysis.load(std::memory_order_relaxed); }

    // With counting on: the body just sent for proto.
    static void SendData(const std::string& proto, const std::vector<uint8_t>& data);
    static void SendData(const std::string& proto, int32_t bodyLength);
    // With counting on: the frame body a dispatched message came in.
    static void RecieveData(const SpRpcResult& spResult, const SpStream& spStream);

    void AddSendData(std::string_view proto, int64_t size);
    void AddReceiveData(std::string_view proto, int64_t size);

    // Per protocol in the order first seen, "Proto:<name>,Size:<bytes>Byte/<KB>KB/<MB>M    ", then a
    // line with the sum in the localised format text 2; the same for receiving with text 3. KB and MB
    // have thousands grouping and 3 or 6 decimals in the number format of the global C++ locale.
    std::string GetDeBugInfo();

    // The totals so far, per protocol in the order first seen: bytes sent and bytes received.
    struct Counts {
        std::vector<std::pair<std::string, int64_t>> sent;
        std::vector<std::pair<std::string, int64_t>> received;
    };
    Counts Snapshot();

    // Drops every count (tests).
    void ResetForTests();

private:
    // Totals in the order their protocols were first counted.
    class Totals {
    public:
        void Add(std::string_view proto, int64_t size);
        const std::vector<std::pair<std::string, int64_t>>& entries() const { return m_entries; }
        void clear() {
            m_entries.clear();
            m_index.clear();
        }

    private:
        std::vector<std::pair<std::string, int64_t>> m_entries;
        std::unordered_map<std::string, std::size_t> m_index;
    };

    void AppendReport(const Totals& totals, int32_t sumTextId);

    static inline std::atomic<bool> m_openAnalysis{false};
    // The connection counts under its own lock; this one also covers a report asked from elsewhere.
    std::mutex m_lock;
    Totals m_sendMsgDic;
    Totals m_receiveMsgDic;
    std::string m_stringBuilder;
};
