/*
 * Makes a uniquely named folder for a test, reads and writes files in it by relative path, and
 * removes it in the destructor.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hollin-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs a writable buffer, which afterwards holds
    // the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    // The error code overloads are used throughout, as a destructor must not throw.
    std::error_code ec;
    // Tests make folders read-only to provoke failures; give the rights back before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The rights come back before the increment, which is what steps into the folder.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

void TempDir::Write(const std::string& relative, const std::string& content) const {
    std::filesystem::path file = m_path / relative;
    // Lets a test name a file in folders that do not exist yet.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << content;
    // A failed open leaves the stream failed too, so this check covers it.
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string TempDir::Read(const std::string& relative) const {
    return ReadFile(m_path / relative);
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace Testing
