// Loading a table of 10,000 rows with eight mixed columns into a ConfigFile, against pugixml parsing
// the same text and nothing else. The load's own work (finding the rows, matching and converting the
// cells, keying the rows) is what the ratio shows on top of the parse. Both sides free what they made
// inside the timing: the table its rows, pugixml its document.
//
// The peer is pugixml at its fastest for such a text: load_buffer_inplace on a buffer of its own (put
// back before each run, outside the timing, as a reader of a fresh file would have it) with
// parse_minimal plus the two options a table's cells need, entities and white space in values as
// spaces (the load gives both).
//
// And hollin-pack config over a localisation table of 40,000 and of 400,000 rows (every row checked
// and placed by its line), in rows per second: ten times the rows should take about ten times as long.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "config/ConfigFile.h"
#include "config/I18N.h"
#include "config/TableScan.h"
#include "config/XMLUtil.h"
#include "hollin-pack/Commands.h"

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

constexpr unsigned kPeerOptions = pugi::parse_minimal | pugi::parse_escapes | pugi::parse_wconv_attribute;

void BM_ConfigFileLoad(benchmark::State& state) {
    const std::string& text = TableText();
    for (auto _ : state) {
        ConfigFile<ItemRow> table;
        if (!table.InitText(text) || table.GetAllItems().size() != 10000) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(table.GetItem("100042"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The one pass alone, handing its rows to nothing: the part of the load that reads the text.
void BM_TableScanOnly(benchmark::State& state) {
    struct Count final : TableScan::RowSink {
        std::size_t cells = 0;
        void Row(const TableScan::Cell*, std::size_t count, std::size_t, bool) override { cells += count; }
    };
    const std::string& text = TableText();
    for (auto _ : state) {
        Count count;
        if (TableScan::Scan(text, count) != TableScan::Outcome::Read || count.cells != 80000)
            state.SkipWithError("scan failed");
        benchmark::DoNotOptimize(count.cells);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The way a text the one pass declines loads: parsed into a document, then the rows from its elements.
void BM_ConfigFileLoadThroughDocument(benchmark::State& state) {
    const std::string& text = TableText();
    for (auto _ : state) {
        ConfigFile<ItemRow> table;
        {
            XmlDocumentPtr doc = XMLUtil::getXMLFromString(text);
            if (!table.InitFile(*doc) || table.GetAllItems().size() != 10000)
                state.SkipWithError("load failed");
        }
        benchmark::DoNotOptimize(table.GetItem("100042"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_PugixmlParse(benchmark::State& state) {
    const std::string& text = TableText();
    std::vector<char> buffer(text.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buffer.data(), text.data(), text.size());
        state.ResumeTiming();
        pugi::xml_document doc;
        if (!doc.load_buffer_inplace(buffer.data(), buffer.size(), kPeerOptions))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// pugixml's parse as the table read through a document has it (a copy of the text, the default options).
void BM_PugixmlParseDefault(benchmark::State& state) {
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
    std::vector<char> buffer(text.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buffer.data(), text.data(), text.size());
        state.ResumeTiming();
        pugi::xml_document doc;
        if (!doc.load_buffer_inplace(buffer.data(), buffer.size(), kPeerOptions))
            state.SkipWithError("parse failed");
        std::size_t sum = 0;
        for (pugi::xml_node item : doc.child("root").children("item")) {
            for (pugi::xml_attribute a = item.first_attribute(); a; a = a.next_attribute())
                sum += static_cast<unsigned char>(a.name()[0]) + static_cast<unsigned char>(a.value()[0]);
        }
        benchmark::DoNotOptimize(sum);
    }
}

// The localisation table of `rows` rows, as a text.
const std::string& I18NText(int rows) {
    static std::map<int, std::string> texts;
    std::string& t = texts[rows];
    if (t.empty()) {
        t = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n";
        for (int i = 0; i < rows; ++i) {
            const std::string n = std::to_string(i);
            // Short rows, so that 400,000 of them stay inside the size a table may have.
            t += "<item key=\"" + n + "\" english=\"t" + n + "\"/>\n";
        }
        t += "</root>\n";
    }
    return t;
}

// hollin-pack config over a folder holding the localisation table; its summary line is dropped.
void BM_PackConfig(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("hollin-config-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "cfg");
    std::ofstream(dir / "cfg" / (std::string(I18N::kTableName) + ".xml"), std::ios::binary) << I18NText(rows);
    const int quiet = ::open("/dev/null", O_WRONLY);
    const int saved = ::dup(STDOUT_FILENO);
    for (auto _ : state) {
        std::fflush(stdout);
        ::dup2(quiet, STDOUT_FILENO);
        const int status = Pack::Main(
            {"config", "--src", (dir / "cfg").string(), "--out", (dir / "out/normal_cfg.bundle").string()});
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        if (status != 0) state.SkipWithError("hollin-pack config failed");
    }
    ::close(saved);
    ::close(quiet);
    std::filesystem::remove_all(dir);
    state.SetItemsProcessed(state.iterations() * rows);  // rows per second
}

void BM_PugixmlParseI18N(benchmark::State& state) {
    const std::string& text = I18NText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document doc;
        if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ConfigFileLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConfigFileLoadThroughDocument)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableScanOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackConfig)->Arg(40000)->Arg(400000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlParseI18N)->Arg(40000)->Arg(400000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PugixmlParseDefault)->Unit(benchmark::kMicrosecond);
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
         {"BM_ConfigFileLoadThroughDocument", "BM_PugixmlParse", "(a text the one pass declines)"},
         {"BM_TableScanOnly", "BM_PugixmlParse", "(the one pass alone, rows made of nothing)"},
         {"BM_PugixmlParseDefault", "BM_PugixmlParse", "(pugixml copying, default options)"},
         {"BM_PugixmlParseAndVisitCells", "BM_PugixmlParse", "(the floor of a load through a document)"},
         {"BM_PackConfig/40000", "BM_PugixmlParseI18N/40000", "(the whole command: checks, bundle)"},
         {"BM_PackConfig/400000", "BM_PugixmlParseI18N/400000", "about the same as at 40,000 rows"},
         {"BM_PackConfig/400000", "BM_PackConfig/40000", "goal <= 12 (ten times the rows)"}});
}
