#pragma once

// The baselines of the settings benchmarks: files read whole, and files split into std::unordered_map sections,
// ini lines into their section's key table, CSV lines into one table keyed by the row's first key cells and the
// column name.

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Kestrum::Bench {

// The file's bytes into bytes; their count.
inline std::size_t ReadWholeFile(const std::string& file, std::string& bytes)
{
    std::ifstream stream(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return bytes.size();
}

// The bytes of every file, read whole one after the other.
inline std::size_t ReadWholeFiles(const std::vector<std::string>& files, std::string& bytes)
{
    std::size_t total = 0;
    for (const std::string& file : files)
        total += ReadWholeFile(file, bytes);
    return total;
}

inline std::string_view TrimSpaces(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The cells of every file; keyCells of each CSV row (1 or 2) join the column name in the row's keys.
inline std::size_t ParseIntoUnorderedMaps(const std::vector<std::string>& files, const std::size_t keyCells,
                                          std::string& bytes)
{
    using Section = std::unordered_map<std::string, std::string>;
    std::size_t cells = 0;
    for (const std::string& file : files) {
        ReadWholeFile(file, bytes);
        std::unordered_map<std::string, Section> sections;
        Section* current = &sections["DefaultSection"];
        const bool csv = file.size() > 4 && file.compare(file.size() - 4, 4, ".csv") == 0;
        std::vector<std::string> header;
        std::string_view rest(bytes);
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            const std::string_view line = TrimSpaces(rest.substr(0, end));
            rest.remove_prefix(std::min(end + 1, rest.size()));
            if (line.empty() || line.front() == '#')
                continue;
            if (csv) {
                std::vector<std::string_view> fields;
                std::string_view fieldRest = line;
                while (true) {
                    const std::size_t comma = fieldRest.find(',');
                    fields.push_back(fieldRest.substr(0, comma));
                    if (comma == std::string_view::npos)
                        break;
                    fieldRest.remove_prefix(comma + 1);
                }
                if (header.empty()) {
                    header.assign(fields.begin(), fields.end());
                    continue;
                }
                if (fields.size() < keyCells)
                    continue;
                std::string key;
                for (std::size_t cell = 0; cell < keyCells; ++cell)
                    key += std::string(fields[cell]) + "|";
                for (std::size_t column = keyCells; column < fields.size() && column < header.size(); ++column)
                    (*current)[key + header[column]] = std::string(fields[column]);
            } else if (line.front() == '[') {
                current = &sections[std::string(line.substr(1, line.find(']') - 1))];
            } else {
                const std::size_t equals = line.find('=');
                (*current)[std::string(TrimSpaces(line.substr(0, equals)))] = std::string(
                    equals == std::string_view::npos ? std::string_view() : TrimSpaces(line.substr(equals + 1)));
            }
        }
        for (const auto& section : sections)
            cells += section.second.size();
    }
    return cells;
}

} // namespace Kestrum::Bench
