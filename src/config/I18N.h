#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/CompositeFormat.h"
#include "config/I18NCfgItem.h"

class XmlReader;

// The shell's user-visible texts by number, from the configuration table "i18nAppStrings", in the
// language LanguageMgr holds. A number the table lacks reads as empty text. Main thread only.
class I18N {
public:
    static constexpr const char* kTableName = "i18nAppStrings";
    // The text used when getSeparateResString finds no variant and is asked for a default.
    static constexpr int32_t kMissingVariantText = 14701;

    static I18N& instance();

    // Reads the table once. When it is missing or unreadable the map stays empty and the next Init
    // tries again.
    void Init();
    // Reads the table again.
    void Reload();
    bool isInited() const { return m_isInited; }
    // Replaces the texts with the "item" rows of a table and marks the service initialised. A row
    // whose "key" is no number fails the whole read: logged, no texts, not initialised.
    bool Load(XmlReader& reader);

    // The text of the number in the current language; empty when the table lacks it.
    std::string GetString(int32_t key) const;
    static std::string GetStr(int32_t key) { return instance().GetString(key); }

    // The text used as a composite format ("{0}", "{1:N2}"...) with the arguments.
    std::string getResString(int32_t key, const std::vector<Composite::Arg>& args) const;
    static std::string GetStr(int32_t key, const std::vector<Composite::Arg>& args) {
        return instance().getResString(key, args);
    }
    template <class... A>
    requires(sizeof...(A) > 0) static std::string GetStr(int32_t key, const A&... args) {
        const Composite::Arg values[] = {Composite::ToArg(args)...};
        return Format(instance().GetString(key), values);
    }

    // The values in order, each flagged one read as a text number and replaced by its text. Empty
    // text when the two lists differ in length.
    std::string getResString(const std::vector<bool>& indices, const std::vector<std::string>& values) const;

    // The text of key is a list of numbered variants ("1:first;2:second" with sp1 ';' and sp2 ':');
    // gives the variant numbered key2. No such variant: the whole text, or, with default_output, the
    // text 14701 formatted with key2.
    std::string getSeparateResString(int32_t key, int32_t key2, char sp1, char sp2,
                                     bool default_output) const;

    // A composite format filled with the arguments, numbers in the user's locale. A format the
    // arguments do not fit (a table text is data) is logged and given back as it is.
    static std::string Format(std::string_view format, std::span<const Composite::Arg> args);

    const std::map<int32_t, I18NCfgItem>& items() const { return m_i18nCfg; }

private:
    std::map<int32_t, I18NCfgItem> m_i18nCfg;
    bool m_isInited = false;
};
