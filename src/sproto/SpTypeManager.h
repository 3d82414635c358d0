#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "sproto/SpProtoParserListener.h"
#include "sproto/SpProtocol.h"
#include "sproto/SpSchemaDialect.h"
#include "sproto/SpType.h"

class SpCodec;

// One schema: named record types, named and numbered protocols, the four built-in scalar types and
// the codec bound to them. Built once, then only read (apart from the promotions of GetType).
class SpTypeManager : public SpProtoParserListener {
public:
    // The extended dialect adds the built-in type "double".
    explicit SpTypeManager(SpSchemaDialect dialect = SpSchemaDialect::Base);
    ~SpTypeManager() override;
    SpTypeManager(const SpTypeManager&) = delete;
    SpTypeManager& operator=(const SpTypeManager&) = delete;

    // Parses a schema text into a new manager; bad schema text raises SpSchemaError.
    static std::shared_ptr<SpTypeManager> Import(std::string_view text,
                                                 SpSchemaDialect dialect = SpSchemaDialect::Base);
    // Reads the stream to its end and parses it as UTF-8 text.
    static std::shared_ptr<SpTypeManager> Import(std::istream& stream,
                                                 SpSchemaDialect dialect = SpSchemaDialect::Base);

    // The type of that name; an incomplete one is checked again and promoted once it is complete.
    std::shared_ptr<SpType> GetType(std::string_view name);
    // Complete types first, then incomplete ones; no promotion.
    std::shared_ptr<SpType> GetTypeNoCheck(std::string_view name) const;
    std::shared_ptr<SpProtocol> GetProtocolByName(std::string_view name) const;
    std::shared_ptr<SpProtocol> GetProtocolByTag(int32_t tag) const;
    bool IsBuildinType(const SpType* type) const {
        return type && (type == mTypeInteger.get() || type == mTypeString.get() ||
                        type == mTypeBoolean.get() || type == mTypeBytes.get() || type == mTypeDouble.get());
    }
    bool IsTypeComplete(SpType& type) { return type.CheckAndUpdate(*this); }

    void OnNewType(std::shared_ptr<SpType> type) override;
    void OnNewProtocol(std::shared_ptr<SpProtocol> protocol) override;

    const std::shared_ptr<SpType>& Integer() const { return mTypeInteger; }
    const std::shared_ptr<SpType>& String() const { return mTypeString; }
    const std::shared_ptr<SpType>& Boolean() const { return mTypeBoolean; }
    const std::shared_ptr<SpType>& Bytes() const { return mTypeBytes; }
    // Extended schemas only; empty for a base schema.
    const std::shared_ptr<SpType>& Double() const { return mTypeDouble; }
    SpSchemaDialect Dialect() const { return mDialect; }
    SpCodec& Codec() const { return *mCodec; }

    // Read-only views for tools and tests.
    const std::map<std::string, std::shared_ptr<SpType>, std::less<>>& Types() const { return mTypes; }
    const std::map<std::string, std::shared_ptr<SpType>, std::less<>>& IncompleteTypes() const {
        return mIncompleteTypes;
    }
    const std::map<std::string, std::shared_ptr<SpProtocol>, std::less<>>& Protocols() const {
        return mProtocols;
    }

private:
    // Gives every field of the incomplete types the type it names when that type now exists, so
    // that records nested in other records resolve even when no one asks for them by name.
    void ResolveIncompleteFields();
    // Logs one warning per field whose type the schema never defines.
    void WarnUnresolvedFields() const;
    // Extended schemas: binds each field's type name from its innermost scope outward ("Inner"
    // inside "Outer" names "Outer.Inner" when that exists), then checks every map's key field.
    void ResolveScopedNames();
    void CheckMaps();

    std::map<std::string, std::shared_ptr<SpProtocol>, std::less<>> mProtocols;
    std::unordered_map<int32_t, std::shared_ptr<SpProtocol>> mProtocolsByTag;
    std::map<std::string, std::shared_ptr<SpType>, std::less<>> mTypes;
    std::map<std::string, std::shared_ptr<SpType>, std::less<>> mIncompleteTypes;
    std::shared_ptr<SpType> mTypeInteger;
    std::shared_ptr<SpType> mTypeString;
    std::shared_ptr<SpType> mTypeBoolean;
    std::shared_ptr<SpType> mTypeBytes;
    std::shared_ptr<SpType> mTypeDouble;
    SpSchemaDialect mDialect;
    std::unique_ptr<SpCodec> mCodec;
};
