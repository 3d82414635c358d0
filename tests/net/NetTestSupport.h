#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/NetState.h"

namespace NetTest {

// Records every state notification, in order.
class StateRecorder : public INetStateListener {
public:
    void OnNetStateChanged(NetState state, const std::optional<std::string>& param) override {
        std::lock_guard guard(m_lock);
        m_states.push_back(state);
        m_params.push_back(param);
    }
    std::vector<NetState> states() const {
        std::lock_guard guard(m_lock);
        return m_states;
    }
    std::optional<std::string> lastParam() const {
        std::lock_guard guard(m_lock);
        return m_params.empty() ? std::nullopt : m_params.back();
    }
    bool Saw(NetState s) const {
        for (NetState x : states())
            if (x == s) return true;
        return false;
    }

private:
    mutable std::mutex m_lock;
    std::vector<NetState> m_states;
    std::vector<std::optional<std::string>> m_params;
};

}  // namespace NetTest
