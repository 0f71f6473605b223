#pragma once
// Reader of tests/fixtures/analyzer/reference.txt, the scipy/numpy values written by
// make_reference.py. Each entry: a head of words ("taps 1 48000 17") and its values.

#include "tests/support/reference_file.h"

#include <string>
#include <vector>

namespace analyzer_reference {

using Entry = reference_file::Entry;

inline const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = reference_file::Load("tests/fixtures/analyzer/reference.txt");
    return entries;
}

// Entries whose head starts with the given words.
inline std::vector<Entry> Find(const std::vector<std::string>& prefix) {
    std::vector<Entry> out;
    for (const Entry& e : Entries()) {
        if (e.head.size() < prefix.size())
            continue;
        bool match = true;
        for (size_t i = 0; i < prefix.size() && match; ++i)
            match = e.head[i] == prefix[i];
        if (match)
            out.push_back(e);
    }
    return out;
}

} // namespace analyzer_reference
