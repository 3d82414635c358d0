// Schema text, in either dialect: parsing either builds a type model or raises the schema error, never
// anything else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/Debug.h"
#include "sproto/SpErrors.h"
#include "sproto/SpTypeManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Engine::Debug::SetConsoleOutput(false), true);
    (void)quiet;
    // Every text is read in both dialects.
    for (SpSchemaDialect dialect : {SpSchemaDialect::Base, SpSchemaDialect::Extended}) {
        try {
            auto m =
                SpTypeManager::Import(std::string_view(reinterpret_cast<const char*>(data), size), dialect);
            for (const auto& [name, type] : m->IncompleteTypes())
                (void)type->FiledsNames();
            for (const auto& [name, type] : m->Types())
                (void)type->FiledsNames();
        } catch (const SpSchemaError&) {
        }
    }
    return 0;
}
