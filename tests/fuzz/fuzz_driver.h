#pragma once
// A fuzz target: the entry point libFuzzer calls, plus the inputs and words our own driver
// (fuzz_main.cpp) starts from and mixes in. Each target feeds one reader of outside input
// and leaves the finding to the sanitizers: a crash, a leak or undefined behaviour ends the
// run, and the driver keeps the input that did it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

using Input = std::vector<uint8_t>;

// Well-formed inputs of the reader, which the mutations start from.
std::vector<Input> Seeds();
// Pieces a mutation may insert or write over: the reader's key words, numbers at the edges.
std::vector<std::string> Words();

// The bytes of a value as a file or reply stores it (little-endian).
template <class T> void Put(Input& out, T value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

inline Input Bytes(const std::string& text) {
    return Input(text.begin(), text.end());
}

} // namespace fuzz
