/*
 * Adds up bytes per protocol, separately for sent and received messages, and formats the sums as a
 * text report. The static entry points return at once while counting is switched off and otherwise
 * forward to the single instance. Its one mutex guards both totals and the report text, so network
 * threads can count while another thread reads.
 */
#include "net/NetDataAnalysis.h"

#include <cstdint>
#include <string>

#include "config/CompositeFormat.h"
#include "config/I18N.h"
#include "engine/core/Services.h"
#include "sproto/SpProtocol.h"
#include "sproto/SpRpcResult.h"
#include "sproto/SpStream.h"

NetDataAnalysis& NetDataAnalysis::GetInstance() {
    // Made once, under the lock the language gives a function-local static: the network threads count
    // through it too, so it stays outside the registry's main-thread slots and only enlists its reset.
    static NetDataAnalysis s_instance;
    [[maybe_unused]] static const bool kept =
        Engine::Services::Keep(&s_instance, "NetDataAnalysis", [] { GetInstance().ResetForTests(); });
    return s_instance;
}

void NetDataAnalysis::SendData(const std::string& proto, const std::vector<uint8_t>& data) {
    if (!GetOpenAnalysis()) return;
    GetInstance().AddSendData(proto, static_cast<int64_t>(data.size()));
}

void NetDataAnalysis::SendData(const std::string& proto, int32_t bodyLength) {
    if (!GetOpenAnalysis()) return;
    GetInstance().AddSendData(proto, bodyLength);
}

void NetDataAnalysis::RecieveData(const SpRpcResult& spResult, const SpStream& spStream) {
    // A result without a protocol has no name to be counted under.
    if (!GetOpenAnalysis() || !spResult.Protocol) return;
    GetInstance().AddReceiveData(spResult.Protocol->Name, spStream.Length());
}

void NetDataAnalysis::Totals::Add(std::string_view proto, int64_t size) {
    // The size before the append is the position the new entry will get; for a known name it is
    // ignored. Adding a 10, b 5, a 3 gives the entries a 13 and b 5, in first-seen order.
    const auto [it, added] = m_index.try_emplace(std::string(proto), m_entries.size());
    if (added) {
        m_entries.emplace_back(proto, size);
    } else {
        m_entries[it->second].second += size;
    }
}

void NetDataAnalysis::AddSendData(std::string_view proto, int64_t size) {
    std::lock_guard lock(m_lock);
    m_sendMsgDic.Add(proto, size);
}

void NetDataAnalysis::AddReceiveData(std::string_view proto, int64_t size) {
    std::lock_guard lock(m_lock);
    m_receiveMsgDic.Add(proto, size);
}

// Reads the totals and writes m_stringBuilder without locking, so the caller must hold m_lock.
// With no entries it still appends the line break and a sum line of zeros.
void NetDataAnalysis::AppendReport(const Totals& totals, int32_t sumTextId) {
    int64_t sum = 0;
    for (const auto& [proto, size] : totals.entries()) {
        // 1536 bytes give 1.5 KB and about 0.001465 M.
        const float kb = static_cast<float>(size) / 1024.0f;
        const float mb = static_cast<float>(size) / 1024.0f / 1024.0f;
        const Composite::Arg args[] = {std::string(proto), static_cast<std::int64_t>(size), kb, mb};
        // N3 and N6 group the digits in the user's locale.
        m_stringBuilder += Composite::Format("Proto:{0},Size:{1}Byte/{2:N3}KB/{3:N6}M    ", args);
        sum += size;
    }
    m_stringBuilder += '\n';
    const float sumKb = static_cast<float>(sum) / 1024.0f;
    const float sumMb = static_cast<float>(sum) / 1024.0f / 1024.0f;
    m_stringBuilder += I18N::GetStr(sumTextId, sum, sumKb, sumMb);
}

std::string NetDataAnalysis::GetDeBugInfo() {
    std::lock_guard lock(m_lock);
    // The builder is a member that keeps the previous report, so it is emptied first. The returned
    // copy is made while the lock is still held.
    m_stringBuilder.clear();
    AppendReport(m_sendMsgDic, 2);
    AppendReport(m_receiveMsgDic, 3);
    return m_stringBuilder;
}

void NetDataAnalysis::ResetForTests() {
    std::lock_guard lock(m_lock);
    m_sendMsgDic.clear();
    m_receiveMsgDic.clear();
    m_stringBuilder.clear();
}

NetDataAnalysis::Counts NetDataAnalysis::Snapshot() {
    std::lock_guard guard(m_lock);
    // Both lists are read under one lock, so they belong to the same moment.
    return {m_sendMsgDic.entries(), m_receiveMsgDic.entries()};
}
