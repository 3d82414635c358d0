-- The first panel: its layout (resource 1001, bundles/ui/UI/StartPanel.prefab) shown on the window
-- layer through the panel manager; its title, button and label reached through the layout's binder.
-- "X = X or {...}": hollin run runs a saved file again, and the panel keeps its view and binder.
StartPanel = StartPanel or { panelName = "StartPanel", id = 1, layout = 1001, clickSound = "Click" }

function StartPanel:OnShow(transform)
    if not self.view then
        self.view = ResourceManager.instance:InstantiateGameObject(self.layout)
        if not self.view then
            print("mygame: the panel's layout (resource " .. self.layout .. ") did not load")
            return
        end
        self.view.transform:SetParent(transform, false)
        self.binder = self.view:GetComponent("PrefabBinder")
        self.binder:SetBtnClick("button", function() StartPanel.OnClick() end)
    end
    StartPanel.SetTexts()
    print("mygame: StartPanel shown on " .. transform.parent.gameObject.name)
end

function StartPanel:OnHide()
end

-- While the panel is shown its texts follow the player's language. The handler is made once, so a
-- reload of this file does not register a second one, and it calls the current SetTexts.
StartPanel.onLanguage = StartPanel.onLanguage or function() StartPanel.SetTexts() end

function StartPanel:RegistEvent()
    EventDispatcher.instance:Regist("LANGUAGE_TYPE_CHANGED", StartPanel.onLanguage)
end

function StartPanel:UnRegistEvent()
    EventDispatcher.instance:UnRegist("LANGUAGE_TYPE_CHANGED", StartPanel.onLanguage)
end

function StartPanel.SetTexts()
    if not StartPanel.binder then return end
    StartPanel.binder:SetText("title", Texts.Get(Texts.title))
    StartPanel.binder:SetText("buttonText", Texts.Get(Texts.button))
end

function StartPanel.Show()
    PanelMgr.instance:ShowPanel(StartPanel.id, StartPanel, GlobalObjs.s_windowPanel)
end

function StartPanel.OnClick()
    AudioMgr.instance:PlaySound(StartPanel.clickSound)
    Network.SayHello("hello again")
end

function StartPanel.SetLabel(text)
    print("mygame: label \"" .. text .. "\"")
    if StartPanel.binder then StartPanel.binder:SetText("label", text) end
end
