// Start-up settings: the time to parse a full settings set (20 ini files of 200 lines, 5 CSV tables of
// 500 rows, generated in memory) with IniFile and CSVFile, against a naive parse of the same text with
// std::getline into std::unordered_map<std::string, std::string> tables. The lines printed at the end
// give each parse's time per thousand lines and the engine's time divided by the naive parse's (above 1:
// the engine is slower).
#include "bench/RatioReporter.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "core/settings/IniFile.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace Kestrum;

// Generates a repeatable set of ini and CSV text in memory, then times the engine's parsers and
// simple standard-library ones over it. A table of pairs drives everything: main registers an
// engine and a naive benchmark for each pair, both run through RunParsers, and PrintRatios walks
// the same table afterwards to find their times by name. The text is made once, on the first
// request for it, and is only read from then on. Because main asks for line counts while
// registering, that happens before any timing starts.
constexpr int IniFileCount = 20;
constexpr int IniLinesPerFile = 200;
constexpr int CsvTableCount = 5;
constexpr int CsvRowsPerTable = 500;

// A fixed linear congruential sequence, so every run parses the same text.
class TextRandom {
public:
    // Returns a number from 0 to range - 1, and range must not be zero. Unsigned overflow in the
    // step simply wraps. From the starting state of 1 the state becomes 2,745,024, whose upper
    // bits give 41, so a first call with range 10 returns 1.
    std::uint32_t Next(std::uint32_t range)
    {
        m_state = m_state * 214013u + 2531011u;
        return ((m_state >> 16) & 0x7FFF) % range;
    }

private:
    std::uint32_t m_state = 1;
};

// Picks one of six shapes with equal weight, so the parsers meet integers, decimals, quoted text,
// number triples, lists with brackets and booleans. The quoted shape is the one that exercises the
// naive parser's removal of quotes.
std::string MakeIniValue(TextRandom& random)
{
    switch (random.Next(6)) {
    case 0: return std::to_string(random.Next(10000));
    case 1: return std::to_string(random.Next(1000)) + "." + std::to_string(random.Next(100));
    case 2: return "\"Some displayed text " + std::to_string(random.Next(100)) + "\"";
    case 3: return "0.5 " + std::to_string(random.Next(10)) + ".25 -1.0";
    case 4: return "Pistol, Shotgun, (Launcher, 2), Blaster";
    default: return random.Next(2) ? "true" : "false";
    }
}

// Sections of about a dozen keys, with comments and blank lines between them.
std::string MakeIniFile(TextRandom& random, int fileIndex)
{
    std::string text = "# Generated settings file " + std::to_string(fileIndex) + "\n";
    int lines = 1;
    int section = 0;
    while (lines < IniLinesPerFile) {
        if (lines % 14 == 1) {
            text += "\n[Section" + std::to_string(section++) + "]\n";
            lines += 2;
            continue;
        }
        if (random.Next(10) == 0) {
            text += "# A comment about the next key\n";
        } else {
            // The line number in the name keeps keys unique within a file.
            text += "SettingName" + std::to_string(lines) + " = " + MakeIniValue(random) + "\n";
        }
        ++lines;
    }
    return text;
}

std::string MakeCsvTable(TextRandom& random)
{
    std::string text = "Level,Experience,HealthBonus,Damage,Speed,Name,Designer Comment\n";
    for (int row = 0; row < CsvRowsPerTable; ++row) {
        // Each row fills the header's seven columns. The level, row + 1, is unique in the table,
        // which the naive parser needs because it uses that cell as the row's key.
        text += std::to_string(row + 1) + "," + std::to_string(row * 150) + "," + std::to_string(random.Next(50)) + "," +
                std::to_string(random.Next(100)) + "." + std::to_string(random.Next(10)) + ",1.5,Name" +
                std::to_string(random.Next(1000)) + ",tuned by hand\n";
    }
    return text;
}

struct SettingsSet {
    std::vector<std::string> iniFiles;
    std::vector<std::string> csvTables;
    std::int64_t iniLineCount = 0;
    std::int64_t csvLineCount = 0;
};

// Counts newlines, which equals the number of lines here because the generated texts all end with
// one.
std::int64_t CountLines(const std::string& text)
{
    std::int64_t count = 0;
    for (const char c : text)
        count += c == '\n';
    return count;
}

const SettingsSet& GetSettingsSet()
{
    // One generator runs through all the files in turn, so their contents differ, and changing the
    // order or number of files changes the text of those after. The totals come to 20 x 200 =
    // 4,000 ini lines and 5 x 501 = 2,505 CSV lines, headers included.
    static const SettingsSet set = [] {
        SettingsSet made;
        TextRandom random;
        for (int index = 0; index < IniFileCount; ++index)
            made.iniFiles.push_back(MakeIniFile(random, index));
        for (int index = 0; index < CsvTableCount; ++index)
            made.csvTables.push_back(MakeCsvTable(random));
        for (const std::string& text : made.iniFiles)
            made.iniLineCount += CountLines(text);
        for (const std::string& text : made.csvTables)
            made.csvLineCount += CountLines(text);
        return made;
    }();
    return set;
}

// Each text gets a new IniFile, so nothing carries over between files. Building the String falls
// inside the timed work, as does filling the string stream on the naive side.
void ParseIniWithEngine(const SettingsSet& set)
{
    for (const std::string& text : set.iniFiles) {
        IniFile file;
        const bool parsed = file.ParseText(String(text.c_str(), static_cast<std::uint32_t>(text.size())), "", false);
        benchmark::DoNotOptimize(parsed);
    }
}

void ParseCsvWithEngine(const SettingsSet& set)
{
    for (const std::string& text : set.csvTables) {
        CSVTable table;
        CSVFile reader;
        const bool parsed = reader.ParseText(table, text.data(), static_cast<std::uint32_t>(text.size()), 1, 0);
        benchmark::DoNotOptimize(parsed);
    }
}

// Strips blanks from both ends, and gives an empty string when there is nothing else. For two
// spaces, "ab" and a space, first is 2 and the last kept index is 3, so the length is 3 - 2 + 1 =
// 2.
std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n\f");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n\f") - first + 1);
}

using NaiveSection = std::unordered_map<std::string, std::string>;

// Splits the text into one map per section. A section name that comes again continues the earlier
// map, and a repeated key takes the later value.
void ParseIniNaively(const std::string& text, std::unordered_map<std::string, NaiveSection>& sections)
{
    std::istringstream stream(text);
    std::string line;
    // Keys ahead of the first header land here. The pointer stays good as sections are added,
    // because an unordered_map does not move its elements when it rehashes.
    NaiveSection* current = &sections["DefaultSection"];
    while (std::getline(stream, line)) {
        if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        if (line[0] == '[') {
            // The second argument is a length: in "[Section3]" the closing bracket is at index 9,
            // so 8 characters are taken from index 1.
            current = &sections[line.substr(1, line.rfind(']') - 1)];
            continue;
        }
        // The first equals sign splits the line, so any later one stays in the value.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string value = Trim(line.substr(equals + 1));
        // The size test keeps a lone quote mark from counting as both the opening and the closing
        // one.
        if (value.size() > 1 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        (*current)[Trim(line.substr(0, equals))] = value;
    }
}

// Flattens the table into one map keyed by row and column, so the first data row's experience is
// stored as "1|Experience" with the value "0". The first cell serves only as the key, which leaves
// six entries a row, or 3,000 a table. Cells beyond the header's columns are dropped, and emplace
// keeps the first value if a key repeats.
void ParseCsvNaively(const std::string& text, std::unordered_map<std::string, std::string>& table)
{
    std::istringstream stream(text);
    std::string line;
    std::vector<std::string> columns;
    bool header = true;
    while (std::getline(stream, line)) {
        std::istringstream cells(line);
        std::string cell;
        std::string rowKey;
        for (std::size_t index = 0; std::getline(cells, cell, ','); ++index) {
            cell = Trim(cell);
            if (header)
                columns.push_back(cell);
            else if (index == 0)
                rowKey = cell;
            else if (index < columns.size())
                table.emplace(rowKey + "|" + columns[index], cell);
        }
        header = false;
    }
}

void ParseIniFilesNaively(const SettingsSet& set)
{
    for (const std::string& text : set.iniFiles) {
        std::unordered_map<std::string, NaiveSection> sections;
        ParseIniNaively(text, sections);
        benchmark::DoNotOptimize(sections.size());
    }
}

void ParseCsvTablesNaively(const SettingsSet& set)
{
    for (const std::string& text : set.csvTables) {
        std::unordered_map<std::string, std::string> table;
        ParseCsvNaively(text, table);
        benchmark::DoNotOptimize(table.size());
    }
}

using SetParser = void (*)(const SettingsSet& set);

// One comparison. Both parser lists must cover the same texts, and countLines must count those
// texts, or the ratio and the time per thousand lines lose their meaning.
struct ParsePair {
    const char* name;
    std::vector<SetParser> engine;
    std::vector<SetParser> naive;
    std::int64_t (*countLines)(const SettingsSet& set);
};

std::int64_t CountAllLines(const SettingsSet& set) { return set.iniLineCount + set.csvLineCount; }
std::int64_t CountIniLines(const SettingsSet& set) { return set.iniLineCount; }
std::int64_t CountCsvLines(const SettingsSet& set) { return set.csvLineCount; }

// The whole set first, then its ini and CSV halves on their own.
const std::vector<ParsePair>& GetParsePairs()
{
    static const std::vector<ParsePair> pairs = {
        {"Settings", {&ParseIniWithEngine, &ParseCsvWithEngine}, {&ParseIniFilesNaively, &ParseCsvTablesNaively}, &CountAllLines},
        {"Ini", {&ParseIniWithEngine}, {&ParseIniFilesNaively}, &CountIniLines},
        {"Csv", {&ParseCsvWithEngine}, {&ParseCsvTablesNaively}, &CountCsvLines},
    };
    return pairs;
}

// The shared body of all six benchmarks. One iteration runs every parser in the list over its
// whole share of the set, so a reported time is for all those files together.
void RunParsers(benchmark::State& state, const std::vector<SetParser>& parsers, std::int64_t lineCount)
{
    const SettingsSet& set = GetSettingsSet();
    for (auto _ : state) {
        for (const SetParser parser : parsers)
            parser(set);
    }
    state.counters["lines"] = static_cast<double>(lineCount);
}

void PrintRatios(const Bench::RatioReporter& reporter)
{
    const SettingsSet& set = GetSettingsSet();
    std::printf("\nSettings set: %d ini files of %d lines, %d CSV tables of %d rows, parsed in the same run by\n"
                "IniFile/CSVFile (engine) and by getline + std::unordered_map (naive); microseconds per thousand lines:\n",
                IniFileCount, IniLinesPerFile, CsvTableCount, CsvRowsPerTable);
    for (const ParsePair& pair : GetParsePairs()) {
        const std::string engine = std::string(pair.name) + "/Engine";
        const std::string naive = std::string(pair.name) + "/Naive";
        // A pair without a ratio is left out. The TimeOf results below are dereferenced unchecked,
        // which relies on a ratio existing only when both times do.
        const std::optional<double> ratio = reporter.Ratio(engine, naive);
        if (!ratio)
            continue;
        // Scales nanoseconds for the whole share to microseconds per thousand lines. The full set
        // has 6,505 lines, so a time of 13,010,000 ns is divided by 6.505 and then by 1,000,
        // giving 2,000 us.
        const double thousands = static_cast<double>(pair.countLines(set)) / 1000.0;
        std::printf("  %-8s %6lld lines: engine %7.1f us, naive %7.1f us, ratio %.2f\n", pair.name,
                    static_cast<long long>(pair.countLines(set)), *reporter.TimeOf(engine) / thousands / 1000.0,
                    *reporter.TimeOf(naive) / thousands / 1000.0, *ratio);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The names built here must stay the same as those PrintRatios builds, or its lookups find
    // nothing and the pair goes unprinted.
    for (const ParsePair& pair : GetParsePairs()) {
        const std::int64_t lineCount = pair.countLines(GetSettingsSet());
        benchmark::RegisterBenchmark((std::string(pair.name) + "/Engine").c_str(), &RunParsers, pair.engine, lineCount);
        benchmark::RegisterBenchmark((std::string(pair.name) + "/Naive").c_str(), &RunParsers, pair.naive, lineCount);
    }
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
