/*
 * Checks configuration tables and packs a folder of them into one zip archive. A single file goes
 * through CheckConfigFile and a whole folder through WriteConfigBundle; both hand each table to
 * CheckTable, which appends Problem records, and both format those with ProblemLine. The error
 * flag on a record decides refusal, so warnings are reported without stopping the write. Files
 * without the ".xml" ending skip the checks.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "config/XMLUtil.h"
#include "engine/archive/Zip.h"
#include "hollin-pack/Commands.h"
#include "hollin-pack/TableChecks.h"

namespace Pack {

namespace {

struct Problem {
    std::string file;
    std::size_t line;
    std::string message;
    bool error;
};

// The size test comes first because the subtraction is unsigned and would wrap for a string
// shorter than the suffix.
bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// What the game's loader would make of a table: a document it can read, with rows, and for a table
// the game reads by name, rows it can use.
void CheckTable(const std::string& file, const std::string& tableName, const std::string& text,
                std::vector<Problem>& problems) {
    XmlDocumentPtr doc;
    try {
        doc = XMLUtil::getXMLFromString(text);
    } catch (const XmlError& e) {
        problems.push_back({file, e.line() == 0 ? 1 : e.line(), e.what(), true});
        return;
    }
    const std::vector<pugi::xml_node> rows = XMLUtil::ItemElements(*doc);
    if (rows.empty()) {
        problems.push_back({file, 1, "no \"item\" rows: the table would not load", true});
        return;
    }
    // One index for every row's line: a table of many rows is read once for them, not once per row.
    const XmlLineIndex lines(text);
    std::vector<TableProblem> found;
    for (const pugi::xml_node& row : rows) {
        if (!row.first_attribute())
            found.push_back({lines.LineOf(row.offset_debug()), "a row without cells", false});
    }
    // A table name with no check of its own gets only the general checks above.
    if (const TableCheck check = FindTableCheck(tableName)) check(lines, rows, found);
    // The empty-row warnings were collected before the table's own findings, so sorting
    // interleaves the two by line. Being stable, it keeps the empty-row warning first where both
    // name the same line.
    std::stable_sort(found.begin(), found.end(),
                     [](const TableProblem& a, const TableProblem& b) { return a.line < b.line; });
    for (TableProblem& p : found)
        problems.push_back({file, p.line, std::move(p.message), p.error});
}

std::string ProblemLine(const Problem& p) {
    return p.file + ":" + std::to_string(p.line) + ": " + (p.error ? "" : "warning: ") + p.message;
}

}  // namespace

ConfigFileReport CheckConfigFile(const std::string& rel, const std::string& shownAs,
                                 const std::string& text) {
    ConfigFileReport report;
    if (!EndsWith(rel, ".xml")) {
        report.entry = rel;
        return report;
    }
    // Drops the four characters of ".xml": "sprites.xml" has 11, so the first 7 remain, "sprites".
    report.entry = rel.substr(0, rel.size() - 4);
    std::vector<Problem> problems;
    CheckTable(shownAs, report.entry, text, problems);
    for (const Problem& p : problems) {
        report.lines.push_back(ProblemLine(p));
        report.refused = report.refused || p.error;
    }
    return report;
}

ConfigCounts WriteConfigBundle(const std::string& src, const std::string& out, const std::string& shownAs) {
    const std::vector<std::string> files = ListFiles(src);
    CheckNotEmpty(src, files.size());

    // Shared by all the tables, so one run reports the problems of every file instead of stopping
    // at the first bad one.
    std::vector<Problem> problems;
    Engine::Archive::ZipWriter w;
    std::size_t tables = 0;
    for (const std::string& rel : files) {
        const std::vector<std::uint8_t> bytes = ReadBytes(std::filesystem::path(src) / rel);
        if (!EndsWith(rel, ".xml")) {
            w.Add(rel, bytes);
            continue;
        }
        // Messages use shownAs because src may be a working copy, as it is when the game command
        // packs.
        const std::string file = (std::filesystem::path(shownAs) / rel).string();
        const std::string tableName = rel.substr(0, rel.size() - 4);
        CheckTable(file, tableName, std::string(bytes.begin(), bytes.end()), problems);
        w.Add(tableName, bytes);
        ++tables;
    }
    bool failed = false;
    for (const Problem& p : problems) {
        std::fprintf(stderr, "%s\n", ProblemLine(p).c_str());
        failed = failed || p.error;
    }
    if (failed) return {false, tables, files.size() - tables};
    // Runs only after the error check, so a refused configuration does not even create the output
    // folder.
    PrepareOutput(out);
    try {
        w.Save(out);
    } catch (const Engine::Archive::ArchiveError& e) {
        throw PackError(std::string("cannot write ") + e.what());
    }
    return {true, tables, files.size() - tables};
}

// The configuration bundle: every NAME.xml under --src is checked and stored under its table name
// NAME, every other file under its path. Any error writes nothing.
int RunConfig(std::vector<std::string>& args) {
    const Options o(args, {{"--src"}, {"--out"}});
    const std::string src = o.Get("--src"), out = o.Get("--out");
    const ConfigCounts n = WriteConfigBundle(src, out, src);
    // The problems are already on standard error, so this returns the status a PackError would
    // give without printing another line.
    if (!n.written) return 2;
    std::printf("%s: %zu tables, %zu other files\n", out.c_str(), n.tables, n.others);
    return 0;
}

}  // namespace Pack
