#include "sproto/SpTypeManager.h"

#include <fmt/format.h>

#include <iterator>

#include "runtime/GameLogger.h"
#include "sproto/SpCodec.h"
#include "sproto/SpProtoParser.h"

SpTypeManager::SpTypeManager() {
    mTypeInteger = std::make_shared<SpType>("integer");
    mTypeBoolean = std::make_shared<SpType>("boolean");
    mTypeString = std::make_shared<SpType>("string");
    mTypeBytes = std::make_shared<SpType>("bytes");
    OnNewType(mTypeInteger);
    OnNewType(mTypeString);
    OnNewType(mTypeBoolean);
    OnNewType(mTypeBytes);
    mCodec = std::make_unique<SpCodec>(*this);
}

SpTypeManager::~SpTypeManager() = default;

std::shared_ptr<SpTypeManager> SpTypeManager::Import(std::string_view text) {
    auto manager = std::make_shared<SpTypeManager>();
    SpProtoParser parser(*manager);
    parser.Parse(text);
    manager->ResolveIncompleteFields();
    manager->WarnUnresolvedFields();
    return manager;
}

std::shared_ptr<SpTypeManager> SpTypeManager::Import(std::istream& stream) {
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    return Import(std::string_view(text));
}

void SpTypeManager::ResolveIncompleteFields() {
    for (auto& [name, type] : mIncompleteTypes)
        type->CheckAndUpdate(*this);
}

void SpTypeManager::WarnUnresolvedFields() const {
    for (const auto& [name, type] : mIncompleteTypes) {
        if (!type->Fields) continue;
        for (const auto& f : *type->Fields) {
            if (f && !f->Type) {
                GameLogger::LogWarning(fmt::format(
                    "sproto schema: type {0}, field {1}: the type \"{2}\" is not defined; the field is "
                    "left out of every message",
                    name, f->Name, f->TypeName));
            }
        }
    }
}

std::shared_ptr<SpType> SpTypeManager::GetType(std::string_view name) {
    if (auto it = mTypes.find(name); it != mTypes.end()) return it->second;
    auto it = mIncompleteTypes.find(name);
    if (it == mIncompleteTypes.end()) return nullptr;
    std::shared_ptr<SpType> type = it->second;
    if (type->CheckAndUpdate(*this)) {
        mIncompleteTypes.erase(it);
        mTypes.emplace(type->Name, type);
    }
    return type;
}

std::shared_ptr<SpType> SpTypeManager::GetTypeNoCheck(std::string_view name) const {
    if (auto it = mTypes.find(name); it != mTypes.end()) return it->second;
    if (auto it = mIncompleteTypes.find(name); it != mIncompleteTypes.end()) return it->second;
    return nullptr;
}

std::shared_ptr<SpProtocol> SpTypeManager::GetProtocolByName(std::string_view name) const {
    auto it = mProtocols.find(name);
    return it == mProtocols.end() ? nullptr : it->second;
}

std::shared_ptr<SpProtocol> SpTypeManager::GetProtocolByTag(int32_t tag) const {
    auto it = mProtocolsByTag.find(tag);
    return it == mProtocolsByTag.end() ? nullptr : it->second;
}

void SpTypeManager::OnNewType(std::shared_ptr<SpType> type) {
    if (!type || GetType(type->Name)) return;
    if (type->CheckAndUpdate(*this)) {
        mTypes.emplace(type->Name, std::move(type));
    } else {
        mIncompleteTypes.emplace(type->Name, std::move(type));
    }
}

void SpTypeManager::OnNewProtocol(std::shared_ptr<SpProtocol> protocol) {
    if (!protocol || mProtocols.contains(protocol->Name) || mProtocolsByTag.contains(protocol->Tag)) return;
    mProtocols.emplace(protocol->Name, protocol);
    mProtocolsByTag.emplace(protocol->Tag, std::move(protocol));
}
