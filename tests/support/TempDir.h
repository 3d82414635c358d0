#pragma once

#include <filesystem>
#include <string>

namespace Testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    std::filesystem::path operator/(const std::string& child) const { return m_path / child; }

    void Write(const std::string& relative, const std::string& content) const;
    std::string Read(const std::string& relative) const;

private:
    std::filesystem::path m_path;
};

// The whole content of a file, or an empty text when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

}  // namespace Testing
