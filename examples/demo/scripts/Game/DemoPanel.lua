-- A panel the scripts own: shown through the panel manager on the window layer, its layout made from
-- a template by resource id, its controls reached through the layout's binder.
DemoPanel = { panelName = "DemoPanel", id = 10 }

function DemoPanel:OnShow(transform)
    if not self.view then
        self.view = ResourceManager.instance:InstantiateGameObject(1002)
        if not self.view then
            Demo.Log("DemoPanel: its layout (resource 1002) did not load")
            return
        end
        self.view.transform:SetParent(transform, false)
        self.binder = self.view:GetComponent("PrefabBinder")
        self.binder:SetText("title", "这是脚本的面板 A panel the scripts showed")
        self.binder:SetBtnClick("closeBtn", function()
            PanelMgr.instance:HidePanel(DemoPanel.id)
            Tour.EndGuide()
        end)
        DemoPanel.closeButton = self.binder:GetObj("closeBtn").gameObject
    end
    Demo.Log("DemoPanel shown by the scripts on %s", transform.parent.gameObject.name)
end

function DemoPanel:OnHide()
    Demo.Log("DemoPanel hidden")
end

function DemoPanel.Show()
    PanelMgr.instance:ShowPanel(DemoPanel.id, DemoPanel, GlobalObjs.s_windowPanel)
end

function DemoPanel.SetTitle(text)
    if DemoPanel.binder then DemoPanel.binder:SetText("title", text) end
end

Demo.Loaded("Game/DemoPanel.lua")
