#pragma once
// Reader of tests/fixtures/analyzer/reference.txt, the scipy/numpy values written by
// make_reference.py. Each entry: a head of words ("taps 1 48000 17") and its values.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace analyzer_reference {

struct Entry {
    std::vector<std::string> head;
    std::vector<double> values;
};

inline const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> result;
        std::ifstream in(std::string(QHD_SOURCE_DIR) + "/tests/fixtures/analyzer/reference.txt");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            const size_t bar = line.find('|');
            if (bar == std::string::npos) continue;
            Entry entry;
            std::istringstream head(line.substr(0, bar));
            for (std::string word; head >> word;) entry.head.push_back(word);
            std::istringstream values(line.substr(bar + 1));
            for (std::string word; values >> word;) entry.values.push_back(std::stod(word));
            result.push_back(std::move(entry));
        }
        return result;
    }();
    return entries;
}

// Entries whose head starts with the given words.
inline std::vector<Entry> Find(const std::vector<std::string>& prefix) {
    std::vector<Entry> out;
    for (const Entry& e : Entries()) {
        if (e.head.size() < prefix.size()) continue;
        bool match = true;
        for (size_t i = 0; i < prefix.size() && match; ++i) match = e.head[i] == prefix[i];
        if (match) out.push_back(e);
    }
    return out;
}

}  // namespace analyzer_reference
