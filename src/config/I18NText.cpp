/*
 * Keeps a text control in step with the current language. The first enabling registers a handler
 * for the language event, every enabling refreshes the text, and destruction removes the handler.
 */
#include "config/I18NText.h"

#include "config/I18N.h"
#include "runtime/EventNameDef.h"

void I18NText::Refresh() {
    if (i18NId < 0) return;
    SetText(I18N::instance().GetString(i18NId));
}

void I18NText::Fields(Engine::FieldTable<I18NText>& f) {
    TextFields(f);
    f.Add("supportRichText", &Text::SetSupportRichText).Add("i18NId", &I18NText::i18NId);
}

void I18NText::OnEnable() {
    Text::OnEnable();
    // Once per control: enabling it again must not make the handler run twice per change.
    if (!m_onLanguageChanged) {
        // The handler goes through a Ref and does nothing once that yields null.
        Engine::Ref<I18NText> self(this);
        m_onLanguageChanged = MyEventHandler([self](const MyEventHandler::Args&) {
            if (I18NText* text = self.get()) text->Refresh();
        });
        EventDispatcher::instance().Regist(EventNameDef::LANGUAGE_TYPE_CHANGED, m_onLanguageChanged);
    }
    Refresh();
}

void I18NText::OnDestroy() {
    if (m_onLanguageChanged)
        EventDispatcher::instance().UnRegist(EventNameDef::LANGUAGE_TYPE_CHANGED, m_onLanguageChanged);
    // Cleared only after unregistering, which needs the same handler that was registered.
    m_onLanguageChanged = nullptr;
    Text::OnDestroy();
}
