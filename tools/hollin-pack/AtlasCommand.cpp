// hollin-pack atlas: a folder of PNG images packed into one atlas page and its description.
#include <stb_image.h>
#include <stb_image_write.h>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hollin-pack/Commands.h"

namespace Pack {

namespace {

namespace fs = std::filesystem;

// Sprites are this far apart, so a scaled draw that samples past a sprite's edge reads transparency
// rather than its neighbour.
constexpr int kPadding = 1;
// Larger files are not images anyone meant to pack; the page limit bounds the decoded size anyway.
constexpr std::size_t kMaxFileBytes = 64u << 20;

struct Picture {
    std::string name;  // the file name without ".png": the sprite's name
    std::string file;  // relative to --src, for messages
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    int x = 0, y = 0;  // its place on the page
};

bool IsPng(const std::string& rel) {
    if (rel.size() < 4) return false;
    std::string ext = rel.substr(rel.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".png";
}

Picture Decode(const fs::path& src, const std::string& rel, int limit) {
    const std::vector<std::uint8_t> bytes = ReadBytes(src / rel);
    const std::string file = (src / rel).string();
    if (bytes.size() > kMaxFileBytes) throw PackError(file + " is larger than 64 MiB");
    const int size = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), size, &w, &h, &channels))
        throw PackError("cannot read " + file + " as a PNG image: " + stbi_failure_reason());
    if (w > limit || h > limit)
        throw PackError(file + " is " + std::to_string(w) + "x" + std::to_string(h) +
                        " pixels, larger than the page limit of " + std::to_string(limit) + "x" +
                        std::to_string(limit));
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(bytes.data(), size, &w, &h, &channels, 4), &stbi_image_free);
    if (!pixels) throw PackError("cannot decode " + file + ": " + stbi_failure_reason());
    Picture p;
    const std::string leaf = fs::path(rel).filename().string();
    p.name = leaf.substr(0, leaf.size() - 4);
    p.file = rel;
    p.width = w;
    p.height = h;
    p.rgba.assign(pixels.get(), pixels.get() + std::size_t(w) * std::size_t(h) * 4);
    return p;
}

// Shelves, tallest pictures first: each row of the page is as tall as its first picture. False when
// the pictures do not fit width x height.
bool Shelve(std::vector<Picture>& pictures, int width, int height) {
    int x = 0, y = 0, shelf = 0;
    for (Picture& p : pictures) {
        if (p.width > width) return false;
        if (x > 0 && x + p.width > width) {
            y += shelf + kPadding;
            x = 0;
            shelf = 0;
        }
        if (y + p.height > height) return false;
        p.x = x;
        p.y = y;
        x += p.width + kPadding;
        shelf = std::max(shelf, p.height);
    }
    return true;
}

// The smallest power-of-two page (by area, then the wider one) that holds them all.
std::pair<int, int> Place(std::vector<Picture>& pictures, int limit) {
    std::stable_sort(pictures.begin(), pictures.end(), [](const Picture& a, const Picture& b) {
        if (a.height != b.height) return a.height > b.height;
        return a.width > b.width;
    });
    std::vector<std::pair<int, int>> sizes;
    for (int w = 1; w <= limit; w *= 2) {
        for (int h = 1; h <= limit; h *= 2)
            if (h <= w && w <= h * 2) sizes.emplace_back(w, h);
    }
    std::stable_sort(sizes.begin(), sizes.end(), [](auto a, auto b) {
        return std::int64_t(a.first) * a.second < std::int64_t(b.first) * b.second;
    });
    std::int64_t area = 0;
    for (const Picture& p : pictures)
        area += std::int64_t(p.width) * p.height;
    for (auto [w, h] : sizes) {
        if (std::int64_t(w) * h < area) continue;
        if (Shelve(pictures, w, h)) return {w, h};
    }
    throw PackError("the images do not fit one " + std::to_string(limit) + "x" + std::to_string(limit) +
                    " page; split the folder or raise --max-size");
}

void WriteFile(const std::string& file, const void* data, std::size_t size) {
    PrepareOutput(file);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.flush();
    if (!out) throw PackError("cannot write " + file);
}

// The rows of the sprite table for this atlas: the table's rows of the resource id are replaced by
// one per sprite, the other rows stay. A sprite name another atlas already has would make the name
// ambiguous, since the table is keyed by it.
// Nothing is written here, so a clash leaves every file as it was.
void UpdateTable(pugi::xml_document& doc, const std::string& file, std::int32_t resId,
                 const std::vector<Picture>& pictures) {
    std::error_code ec;
    if (fs::exists(file, ec)) {
        const pugi::xml_parse_result read =
            doc.load_file(file.c_str(), pugi::parse_default | pugi::parse_declaration | pugi::parse_comments);
        if (!read) throw PackError("cannot read the table " + file + ": " + read.description());
    }
    pugi::xml_node root = doc.document_element();
    if (!root) {
        doc.reset();
        pugi::xml_node decl = doc.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "utf-8";
        root = doc.append_child("root");
    }
    std::map<std::string, std::int32_t> others;
    for (pugi::xml_node item = root.child("item"); item;) {
        pugi::xml_node next = item.next_sibling("item");
        const std::int32_t id = item.attribute("resId").as_int();
        if (id == resId) {
            root.remove_child(item);
        } else {
            others.emplace(item.attribute("name").value(), id);
        }
        item = next;
    }
    std::vector<const Picture*> byName;
    for (const Picture& p : pictures)
        byName.push_back(&p);
    std::sort(byName.begin(), byName.end(),
              [](const Picture* a, const Picture* b) { return a->name < b->name; });
    for (const Picture* p : byName) {
        if (auto it = others.find(p->name); it != others.end())
            throw PackError("the sprite \"" + p->name + "\" is already in " + file + " for the atlas " +
                            std::to_string(it->second) + "; sprite names must be unique across atlases");
        pugi::xml_node item = root.append_child("item");
        item.append_attribute("name") = p->name.c_str();
        item.append_attribute("resId") = resId;
    }
}

}  // namespace

// Every PNG image under --src becomes a sprite named after its file: NAME.png is the page, NAME.json
// the rectangles (and the page's name) the sprite manager reads. With --table and --res-id the sprite
// table gets a row per sprite naming the atlas's resource id.
AtlasSummary WriteAtlas(const std::string& src, const std::string& out, int limit,
                        const std::optional<std::string>& tableFile, std::int32_t resId) {
    const std::string leaf = fs::path(out).filename().string();
    if (leaf.empty() || leaf == "." || leaf == "..") throw PackError("--out needs a file name, not " + out);

    std::vector<Picture> pictures;
    std::map<std::string, std::string> files;  // sprite name -> file
    std::size_t skipped = 0;
    for (const std::string& rel : ListFiles(src)) {
        if (!IsPng(rel)) {
            ++skipped;
            continue;
        }
        Picture p = Decode(src, rel, limit);
        if (p.name.empty()) throw PackError((fs::path(src) / rel).string() + ": a sprite needs a name");
        if (auto [it, fresh] = files.emplace(p.name, rel); !fresh)
            throw PackError("two images would be the sprite \"" + p.name + "\": " + it->second + " and " +
                            rel);
        pictures.push_back(std::move(p));
    }
    if (pictures.empty()) throw PackError(src + " holds no PNG images; there is nothing to pack");
    if (skipped)
        std::fprintf(stderr, "hollin-pack atlas: skipped %zu files that are not PNG images\n", skipped);

    const auto [width, height] = Place(pictures, limit);
    std::vector<std::uint8_t> page(std::size_t(width) * std::size_t(height) * 4, 0);
    nlohmann::json sprites = nlohmann::json::array();
    for (const Picture& p : pictures) {
        for (int row = 0; row < p.height; ++row)
            std::memcpy(&page[(std::size_t(p.y + row) * std::size_t(width) + std::size_t(p.x)) * 4],
                        &p.rgba[std::size_t(row) * std::size_t(p.width) * 4], std::size_t(p.width) * 4);
    }
    std::vector<const Picture*> byName;
    for (const Picture& p : pictures)
        byName.push_back(&p);
    std::sort(byName.begin(), byName.end(),
              [](const Picture* a, const Picture* b) { return a->name < b->name; });
    for (const Picture* p : byName)
        sprites.push_back({{"name", p->name}, {"rect", {p->x, p->y, p->width, p->height}}});

    std::vector<std::uint8_t> png;
    const auto append = [](void* context, void* data, int size) {
        auto* to = static_cast<std::vector<std::uint8_t>*>(context);
        to->insert(to->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    };
    if (!stbi_write_png_to_func(append, &png, width, height, 4, page.data(), width * 4))
        throw PackError("cannot encode the page of " + out);
    // One sprite a line: readable, and a repack shows in a diff as the lines that moved.
    std::string description =
        "{\n  \"page\": " + nlohmann::json(leaf + ".png").dump() + ",\n  \"sprites\": [\n";
    for (std::size_t i = 0; i < sprites.size(); ++i)
        description += "    " + sprites[i].dump() + (i + 1 < sprites.size() ? ",\n" : "\n");
    description += "  ]\n}\n";
    pugi::xml_document table;
    if (tableFile) UpdateTable(table, *tableFile, resId, pictures);
    WriteFile(out + ".png", png.data(), png.size());
    WriteFile(out + ".json", description.data(), description.size());
    if (tableFile) {
        PrepareOutput(*tableFile);
        if (!table.save_file(tableFile->c_str(), "  ", pugi::format_default, pugi::encoding_utf8))
            throw PackError("cannot write " + *tableFile);
    }
    return {pictures.size(), width, height};
}

int RunAtlas(std::vector<std::string>& args) {
    const Options o(args, {{"--src"}, {"--out"}, {"--max-size"}, {"--table"}, {"--res-id"}});
    const std::string src = o.Get("--src"), out = o.Get("--out");
    const int limit = static_cast<int>(o.IntOr("--max-size", 16, 8192, 2048));
    if (o.Has("--table") != o.Has("--res-id"))
        throw Hollin::Tools::UsageError(
            "--table and --res-id go together: the rows name the atlas's resource id");
    std::int32_t resId = 0;
    if (o.Has("--res-id")) resId = static_cast<std::int32_t>(o.Int("--res-id", INT32_MIN, INT32_MAX));
    std::optional<std::string> table;
    if (o.Has("--table")) table = o.Get("--table");
    const AtlasSummary n = WriteAtlas(src, out, limit, table, resId);
    std::printf("%s.png: %zu sprites on a %dx%d page\n", out.c_str(), n.sprites, n.width, n.height);
    return 0;
}

}  // namespace Pack
