#pragma once

#include <cstdint>

#include "engine/ui/Text.h"
#include "runtime/EventDispatcher.h"

// A text control that shows a localisation text: its number `i18NId` (-1: none, the control keeps
// the text it was given) is looked up in the current language when it is enabled and again whenever
// the language changes ("LANGUAGE_TYPE_CHANGED").
class I18NText : public Engine::Text {
public:
    std::int32_t i18NId = -1;

    // Shows the text of i18NId in the current language; nothing changes for -1.
    void Refresh();

    // In templates: the fields of "Text" and "i18NId".
    static void Fields(Engine::FieldTable<I18NText>& f);

    void OnDestroy() override;

protected:
    void OnEnable() override;

private:
    MyEventHandler m_onLanguageChanged;
};
