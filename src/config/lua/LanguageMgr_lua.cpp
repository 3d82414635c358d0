/*
 * Publishes LanguageMgr to the scripts through one chain of binder calls. The instance property
 * hands out the address of the shared object, so scripts and C++ work on the same language state.
 */
#include "config/LanguageMgr.h"
#include "config/lua/Register.h"

void Register_LanguageMgr(Engine::Lua::Binder& b) {
    b.Class<LanguageMgr>("", "LanguageMgr")
        .Doc("The player's language: stored in the preferences, announced when it changes.")
        .Ctor<>()
        .StaticProperty("instance", [] { return &LanguageMgr::instance(); })
        .Method("Init", &LanguageMgr::Init)
        .Method("ChangeLanguageType", &LanguageMgr::ChangeLanguageType)
        .Args({"index"})
        .Property("language", &LanguageMgr::language, &LanguageMgr::language)
        .Property("languageIndex", &LanguageMgr::languageIndex);
}
