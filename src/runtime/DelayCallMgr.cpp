/*
 * Runs delayed callbacks as engine coroutines on one manager made on demand. Call wraps the
 * callback in a DelayCall routine and starts it; a non-empty tag also stores the coroutine in
 * m_coFuncDic, where Cancel or the next Call with that tag finds it. Untagged calls are not
 * stored, so Clear is what stops them.
 */
#include "runtime/DelayCallMgr.h"

#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Services.h"

DelayCallMgr* DelayCallMgr::instance() {
    if (!s_instance) {
        s_instance = Engine::GameObject::Create("DelayCallMgr")->AddComponent<DelayCallMgr>();
        Engine::Services::Enlist(
            &s_instance, "DelayCallMgr",
            [] {
                // s_instance is emptied before the destruction starts, so code run by it cannot
                // get the dying manager from instance().
                if (DelayCallMgr* live = std::exchange(s_instance, nullptr).get())
                    Engine::Object::DestroyImmediate(live);
            },
            Engine::Services::Lifetime::Transient);
    }
    return s_instance.get();
}

void DelayCallMgr::Call(float delayTime, std::function<void()> cb) {
    Call(std::string(), delayTime, std::move(cb));
}

void DelayCallMgr::Call(const std::string& tag, float delayTime, std::function<void()> cb) {
    if (!cb) return;
    Engine::Routine routine = DelayCall(delayTime, std::move(cb));
    if (!tag.empty()) {
        auto it = m_coFuncDic.find(tag);
        if (it != m_coFuncDic.end()) {
            StopCoroutine(it->second);
            m_coFuncDic.erase(it);
        }
    }
    Engine::Coroutine started = StartCoroutine(std::move(routine));
    if (!tag.empty()) m_coFuncDic[tag] = started;
}

void DelayCallMgr::Cancel(const std::string& tag) {
    auto it = m_coFuncDic.find(tag);
    if (it == m_coFuncDic.end()) return;
    StopCoroutine(it->second);
    m_coFuncDic.erase(it);
}

void DelayCallMgr::Clear() {
    StopAllCoroutines();
    m_coFuncDic.clear();
}

// cb is taken by value so that the coroutine frame owns it across the wait; a reference could
// dangle by then.
Engine::Routine DelayCallMgr::DelayCall(float delayTime, std::function<void()> cb) {
    co_await Engine::WaitForSeconds(delayTime);
    cb();
}
