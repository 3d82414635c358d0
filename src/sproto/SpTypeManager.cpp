/*
 * Builds a registry of record types and protocols from schema text and answers lookups by name or
 * tag. Import parses first, then binds field types, checks maps and warns about what is still
 * unbound. Types with unbound fields wait in mIncompleteTypes until GetType finds them complete
 * and moves them to mTypes. Fields point at types these two maps own, so the manager must outlive
 * any use of them.
 */
#include "sproto/SpTypeManager.h"

#include <fmt/format.h>

#include <iterator>

#include "runtime/GameLogger.h"
#include "sproto/SpCodec.h"
#include "sproto/SpErrors.h"
#include "sproto/SpProtoParser.h"

SpTypeManager::SpTypeManager(SpSchemaDialect dialect) : mDialect(dialect) {
    mTypeInteger = std::make_shared<SpType>("integer");
    mTypeBoolean = std::make_shared<SpType>("boolean");
    mTypeString = std::make_shared<SpType>("string");
    mTypeBytes = std::make_shared<SpType>("bytes");
    // Built-in types have no fields, so they count as complete at once. Being registered first,
    // they also win over a later type of the same name, which OnNewType ignores.
    OnNewType(mTypeInteger);
    OnNewType(mTypeString);
    OnNewType(mTypeBoolean);
    OnNewType(mTypeBytes);
    if (dialect == SpSchemaDialect::Extended) {
        mTypeDouble = std::make_shared<SpType>("double");
        OnNewType(mTypeDouble);
    }
    mCodec = std::make_unique<SpCodec>(*this);
}

SpTypeManager::~SpTypeManager() = default;

std::shared_ptr<SpTypeManager> SpTypeManager::Import(std::string_view text, SpSchemaDialect dialect) {
    auto manager = std::make_shared<SpTypeManager>(dialect);
    SpProtoParser parser(*manager, dialect);
    parser.Parse(text);
    // Scoped names go first, because the general pass would bind a field to an outer type of the
    // same name. Maps are checked after both, since a key field's own type must be bound by then.
    if (dialect == SpSchemaDialect::Extended) manager->ResolveScopedNames();
    manager->ResolveIncompleteFields();
    if (dialect == SpSchemaDialect::Extended) manager->CheckMaps();
    manager->WarnUnresolvedFields();
    return manager;
}

std::shared_ptr<SpTypeManager> SpTypeManager::Import(std::istream& stream, SpSchemaDialect dialect) {
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    return Import(std::string_view(text), dialect);
}

// For scope "A.B" and type name "C" this tries "A.B.C", then "A.C". When neither exists the field
// is left as it was, and the plain name "C" is used by the general pass.
void SpTypeManager::ResolveScopedNames() {
    auto bind = [this](SpField& f) {
        for (std::string_view scope = f.Scope; !scope.empty();) {
            std::string candidate = fmt::format("{0}.{1}", scope, f.TypeName);
            if (auto type = GetTypeNoCheck(candidate)) {
                f.TypeName = std::move(candidate);
                f.Type = type.get();
                return;
            }
            const size_t dot = scope.rfind('.');
            scope = dot == std::string_view::npos ? std::string_view() : scope.substr(0, dot);
        }
    };
    // Complete types are walked too: a field may already be bound to an outer type, and an inner
    // match replaces that binding.
    for (auto* types : {&mTypes, &mIncompleteTypes}) {
        for (auto& [name, type] : *types) {
            if (!type->Fields) continue;
            for (auto& f : *type->Fields)
                if (f && !f->Scope.empty()) bind(*f);
        }
    }
}

void SpTypeManager::CheckMaps() {
    for (auto* types : {&mTypes, &mIncompleteTypes}) {
        for (auto& [name, type] : *types) {
            if (!type->Fields) continue;
            const std::string& typeName = name;  // a lambda cannot capture a structured binding in C++20
            for (auto& f : *type->Fields) {
                // A map whose element type is unknown raises no error here; WarnUnresolvedFields
                // reports it.
                if (!f || f->MapKey.empty() || !f->Type) continue;
                auto fail = [&](const std::string& problem) {
                    throw SpSchemaError(fmt::format("schema line {0}: map field \"{1}\" of {2}: {3}", f->Line,
                                                    f->Name, typeName, problem));
                };
                if (IsBuildinType(f->Type))
                    fail(fmt::format("expected a record type, found \"{0}\"", f->TypeName));
                const SpField* key = f->Type->GetFieldByName(f->MapKey);
                if (!key)
                    fail(fmt::format("{0} has no field \"{1}\" to key the map by", f->Type->Name, f->MapKey));
                if (key->IsArray || key->IsDecimal ||
                    (key->Type != mTypeInteger.get() && key->Type != mTypeString.get())) {
                    fail(fmt::format("the key field \"{0}\" of {1} must be an integer or a string", f->MapKey,
                                     f->Type->Name));
                }
                // Borrowed from the element type's slot, so that field must not be replaced while
                // this pointer is in use.
                f->MapKeyField = key;
            }
        }
    }
}

void SpTypeManager::ResolveIncompleteFields() {
    // The result is ignored and nothing moves between the maps, which would disturb this loop. A
    // type completed here stays in mIncompleteTypes until GetType asks for it, so
    // WarnUnresolvedFields has to test each field.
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
    // CheckAndUpdate looks types up with GetTypeNoCheck, which leaves the maps alone, so the
    // iterator is still valid for the erase. A type that stays incomplete is returned all the
    // same, with a null Type in its unbound fields.
    if (type->CheckAndUpdate(*this)) {
        mIncompleteTypes.erase(it);
        mTypes.emplace(type->Name, type);
    }
    return type;
}

// Field binding uses this lookup and not GetType: with A holding a B and B holding an A, checking
// each type found would recurse without end.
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
    // A type with a field of its own type is in neither map yet, so it starts out incomplete and
    // is completed by a later check.
    if (type->CheckAndUpdate(*this)) {
        mTypes.emplace(type->Name, std::move(type));
    } else {
        mIncompleteTypes.emplace(type->Name, std::move(type));
    }
}

void SpTypeManager::OnNewProtocol(std::shared_ptr<SpProtocol> protocol) {
    // A clash on either key drops the whole protocol, which keeps both maps holding the same set.
    // After "login" with tag 1, both "login" with tag 2 and "logout" with tag 1 are ignored.
    if (!protocol || mProtocols.contains(protocol->Name) || mProtocolsByTag.contains(protocol->Tag)) return;
    mProtocols.emplace(protocol->Name, protocol);
    mProtocolsByTag.emplace(protocol->Tag, std::move(protocol));
}
