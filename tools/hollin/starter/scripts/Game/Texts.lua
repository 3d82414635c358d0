-- The game's texts: numbers into config/i18nAppStrings.xml, read in the player's language.
Texts = { title = 1, button = 2, connecting = 3, answer = 4, noServer = 5 }
Texts.languages = { chinese = 0, english = 2 }

function Texts.Get(id, args)
    if args then return I18N.GetStr(id, args) end
    return I18N.instance:GetString(id)
end

function Texts.SetLanguage(index)
    LanguageMgr.instance:ChangeLanguageType(index)
end
