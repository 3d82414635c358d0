#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/Asset.h"

namespace Engine {

// The resources built into the application: the package's resources/ folder. A resource is named by
// its path under that folder without its extension ("version" finds resources/version.json).
class Resources {
public:
    // Null when no file has that name, or the name leaves the folder.
    static std::shared_ptr<TextAsset> Load(std::string_view path);
    // The folder itself: the package path + "/resources".
    static std::string folder();
};

}  // namespace Engine
