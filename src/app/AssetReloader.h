#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/fs/FileWatch.h"

namespace Engine {
class AssetBundle;
}

// Live reload of a game folder's layouts and tables while developing: a layout saved under
// bundles/<bundle>/ or a table saved under config/ is checked as the packer checks it and, when it
// passes, takes the place of the packaged one in the bundle the game reads, so the next object made
// from the layout and the next read of the table see it. What was made or read before stays as it is.
// A file that does not pass is reported with the packer's own lines and the one used before stays.
class AssetReloader : public Engine::Behaviour {
public:
    // The template problems of a bundle as the packer reports them, its files named as under the game
    // folder's bundles/<bundleName>/; none when every template is good.
    using LayoutCheck = std::function<std::vector<std::string>(const Engine::AssetBundle& bundle,
                                                               const std::string& bundleName)>;
    // What the packer makes of one file under config/ (`rel`, the path under it).
    struct TableVerdict {
        std::string entry;               // its name in the configuration bundle
        std::vector<std::string> lines;  // the problems, warnings included, as the packer prints them
        bool refused = false;            // one of them is an error
    };
    using TableCheck = std::function<TableVerdict(const std::string& rel, const std::string& text)>;

    // A saved file larger than this is not read.
    static constexpr std::size_t kMaxFileBytes = 16u << 20;
    // How long a file must stay unchanged before it is taken in, so an editor's burst of writes is one
    // reload.
    double settleSeconds = 0.25;

    // Watches the game folder's bundles/ and config/ (those that exist) from now on.
    void Watch(const std::string& gameFolder, LayoutCheck layouts, TableCheck tables);
    // Takes in what settled, once the start-up has read the package.
    void Update() override;

    // Takes in one saved file, a path under the game folder ("bundles/ui/UI/StartPanel.prefab",
    // "config/i18nAppStrings.xml"): true when the game uses it from now on; otherwise the reason is in
    // the log.
    bool Take(const std::string& rel);

private:
    using Clock = std::chrono::steady_clock;
    bool TakeLayout(const std::string& rel, const std::string& bundleName, const std::string& inner);
    bool TakeTable(const std::string& rel, const std::string& inner);

    std::string m_folder;
    LayoutCheck m_layouts;
    TableCheck m_tables;
    // Each watch with the folder it reports under ("bundles/", "config/").
    std::vector<std::pair<std::string, std::unique_ptr<Engine::FileWatch>>> m_watches;
    std::map<std::string, Clock::time_point> m_pending;
};
