// Loading a table of 10,000 rows with eight mixed columns into a ConfigFile, against pugixml parsing
// the same text and nothing else. The load's own work (finding the rows, matching and converting the
// cells, keying the rows) is what the ratio shows on top of the parse.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "BenchRatios.h"
#include "config/ConfigFile.h"
#include "config/XMLUtil.h"

namespace {

enum class Rarity : std::int32_t { Common = 0, Rare = 1, Epic = 2 };

struct ItemRow : ConfigItem {
    std::int32_t id = 0;
    std::string name;
    std::int16_t level = 0;
    std::uint32_t price = 0;
    float weight = 0;
    double ratio = 0;
    Rarity rarity = Rarity::Common;
    std::string icon;

    std::string GetKey() const override { return std::to_string(id); }
    const ConfigType& configType() const override {
        static const ConfigType type =
            ConfigType("ItemRow")
                .Field("id", &ItemRow::id)
                .Field("name", &ItemRow::name)
                .Field("level", &ItemRow::level)
                .Field("price", &ItemRow::price)
                .Field("weight", &ItemRow::weight)
                .Field("ratio", &ItemRow::ratio)
                .EnumField("rarity", &ItemRow::rarity,
                           {{"Common", Rarity::Common}, {"Rare", Rarity::Rare}, {"Epic", Rarity::Epic}})
                .Field("icon", &ItemRow::icon);
        return type;
    }
};

const std::string& TableText() {
    static const std::string text = [] {
        static const char* const rarities[] = {"Common", "Rare", "Epic"};
        std::string t = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n";
        for (int i = 0; i < 10000; ++i) {
            t += "  <item id=\"" + std::to_string(100000 + i) + "\" name=\"item_" + std::to_string(i) +
                 "\" level=\"" + std::to_string(i % 120) + "\" price=\"" + std::to_string(i * 37 % 99991) +
                 "\" weight=\"" + std::to_string(i % 50) + ".25\" ratio=\"0." + std::to_string(i % 997) +
                 "\" rarity=\"" + rarities[i % 3] + "\" icon=\"UI/Icons/icon_" + std::to_string(i % 400) +
                 ".png\"/>\n";
        }
        t += "</root>\n";
        return t;
    }();
    return text;
}

void BM_ConfigFileLoad(benchmark::State& state) {
    const std::string& text = TableText();
    for (auto _ : state) {
        auto table = std::make_unique<ConfigFile<ItemRow>>();
        {
            // The document goes once the rows are made, as it does when a table loads.
            XmlDocumentPtr doc = XMLUtil::getXMLFromString(text);
            if (!table->InitFile(*doc) || table->GetAllItems().size() != 10000)
                state.SkipWithError("load failed");
        }
        benchmark::DoNotOptimize(table->GetItem("100042"));
        // Tables stay loaded for the life of the process: freeing one is not part of loading it.
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_PugixmlParse(benchmark::State& state) {
    const std::string& text = TableText();
    for (auto _ : state) {
        pugi::xml_document doc;
        if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The floor under any load through the parsed document: pugixml's parse plus a visit of every cell.
void BM_PugixmlParseAndVisitCells(benchmark::State& state) {
    const std::string& text = TableText();
    for (auto _ : state) {
        pugi::xml_document doc;
        if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default))
            state.SkipWithError("parse failed");
        std::size_t sum = 0;
        for (pugi::xml_node item : doc.child("root").children("item")) {
            for (pugi::xml_attribute a = item.first_attribute(); a; a = a.next_attribute())
                sum += static_cast<unsigned char>(a.name()[0]) + static_cast<unsigned char>(a.value()[0]);
        }
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_ConfigFileLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PugixmlParseAndVisitCells)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // glibc hands large freed blocks back to the kernel, so each iteration would pay fresh page faults
    // for the parser's buffers that a running game, whose heap is warm, does not; both sides keep them.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    return Bench::RunWithRatios(
        argc, argv,
        {{"BM_ConfigFileLoad", "BM_PugixmlParse", "goal <= 1.5"},
         {"BM_PugixmlParseAndVisitCells", "BM_PugixmlParse", "(the floor: visiting the cells)"}});
}
