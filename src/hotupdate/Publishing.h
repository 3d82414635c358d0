#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the publishing commands build: pack archives and the update list that names them.
class Publishing {
public:
    // A pack archive of every file under srcDir, named by its path relative to srcDir ("/" between
    // folders), in byte order of those names, so the same files always give the same archive. Symbolic
    // links are refused. Answers the number of entries. Throws std::runtime_error naming the problem.
    static std::size_t BuildPack(const std::string& srcDir, const std::string& outFile);
    // The files a pack of srcDir holds: (name relative to srcDir with "/" between folders, path), in
    // byte order of the names, leaving out `skip` (an earlier output inside the folder). Symbolic links
    // and names a client cannot install are refused with std::runtime_error.
    static std::vector<std::pair<std::string, std::filesystem::path>> PackFiles(
        const std::string& srcDir, const std::filesystem::path& skip = {});

    struct PackEntry {
        std::string md5;
        std::int32_t size = 0;
        std::string deltaMd5;  // with a delta: its MD5 and size
        std::int32_t deltaSize = 0;
        bool replaced = false;  // an entry for the same resVersion existed
        bool newApp = false;    // the entry for the application version was created
    };
    // Adds (or replaces, by resVersion) the pack under the entry for appVersion in the list file,
    // creating the file or the entry when missing; appUrl, when given, sets the entry's address. Keys
    // it does not know are kept. The file is replaced as a whole.
    // A delta pack listed beside a full pack: the changes from the resource version `from` to the
    // pack's, as `hollin-pack delta` writes them.
    struct Delta {
        std::string from;  // the resource version a client must have for the delta
        std::string file;
        std::string url;
    };
    static PackEntry Publish(const std::string& listFile, const std::string& appVersion,
                             const std::string& resVersion, const std::string& packFile,
                             const std::string& url, const std::optional<std::string>& appUrl,
                             const std::optional<Delta>& delta = std::nullopt);

    // Signs the list file's bytes as they stand with the Ed25519 private key in keyFile (64 hexadecimal
    // digits, as `hollin-pack keygen` writes it) and writes the signature beside the list, as
    // SignatureFile(listFile). Answers the public key. Throws std::runtime_error naming the problem.
    static std::string SignList(const std::string& listFile, const std::string& keyFile);
    // The signature's file: the list's name + ".sig", which clients fetch beside the list.
    static std::string SignatureFile(const std::string& listFile) { return listFile + ".sig"; }
    // Writes a new key pair as <name>.key (readable by the owner only) and <name>.pub; an existing
    // <name>.key is never replaced. Answers the public key.
    static std::string MakeKeyPair(const std::string& name);
};
