/*
 * Turns the simulated unit's state and request log into text and back, and moves whole files to
 * and from disk. A state starts with a fixed header line, then one record a line whose first word
 * picks how the rest is read. FormatState and ParseState must agree on these words and fields,
 * since a state written by one run is what the next one starts from. HexOf and BytesOfHex carry
 * the bytes of both formats. The functions share no state, and report bad input by returning
 * false.
 */
#include "tests/sim/unit_program/unit_files.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace sim {

namespace {

constexpr const char* kStateHeader = "qhd-sim-unit state 1";
constexpr size_t kFlashRow = 32;

} // namespace

// An unknown request and a request stored with an empty body both give an empty result, so a
// caller who must tell them apart has to look in reads itself.
Bytes UnitFiles::Read(const Bytes& request) const {
    auto it = reads.find(request);
    return it == reads.end() ? Bytes{} : it->second;
}

std::string HexOf(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Upper-case digits are accepted too, though HexOf writes lower case. Empty text succeeds with no
// bytes, so callers that need at least one byte check for that themselves. After a bad digit, out
// holds the bytes decoded before it.
bool BytesOfHex(const std::string& text, Bytes* out) {
    if (text.size() % 2 != 0)
        return false;
    out->clear();
    auto value = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = value(text[i]), lo = value(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // The first digit is the high half: "a5" gives 10 << 4 | 5, which is 0xa5.
        out->push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return true;
}

// The maps are walked in key order, so equal states give equal text. The program relies on this
// when it compares the new text with the last one to skip a write.
std::string FormatState(const UnitFiles& s) {
    std::ostringstream out;
    out << kStateHeader << "\n";
    if (s.pid != 0)
        out << "pid " << s.pid << "\n";
    if (!s.address.empty())
        out << "address " << s.address << " " << s.port << "\n";
    out << "connections " << s.connections << "\n";
    out << "requests " << s.requests << "\n";
    out << "status " << HexOf({s.status}) << "\n";
    out << "firmware " << s.firmware[0] << "." << s.firmware[1] << "." << s.firmware[2] << "."
        << s.firmware[3] << "\n";
    for (const auto& [request, body] : s.reads)
        out << "read " << HexOf(request) << " " << HexOf(body) << "\n";
    for (const auto& [segment, cells] : s.flash) {
        // Runs of consecutive addresses, cut into rows.
        auto it = cells.begin();
        while (it != cells.end()) {
            const uint32_t start = it->first;
            Bytes row;
            // A row ends at a gap in the addresses or when it is full. Forty consecutive cells
            // from 0x100 give a row of 32 bytes at 00000100 and one of 8 at 00000120.
            while (it != cells.end() && it->first == start + row.size() && row.size() < kFlashRow)
                row.push_back((it++)->second);
            char address[16];
            std::snprintf(address, sizeof address, "%08x", start);
            out << "flash " << segment << " " << address << " " << HexOf(row) << "\n";
        }
    }
    return out.str();
}

// Starts from a fresh UnitFiles, so a record that is absent leaves its default value. On failure,
// out keeps what the earlier lines set and must not be used as a whole state.
bool ParseState(const std::string& text, UnitFiles* out, std::string* error) {
    *out = UnitFiles{};
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& what) {
        *error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        // The header counts only as the very first line; blank lines are skipped after it, not
        // before it.
        if (number == 1) {
            if (line != kStateHeader)
                return fail("not a simulated unit's state");
            continue;
        }
        if (line.empty())
            continue;
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        bool ok = true;
        if (kind == "pid") {
            ok = static_cast<bool>(fields >> out->pid);
        } else if (kind == "address") {
            ok = static_cast<bool>(fields >> out->address >> out->port);
        } else if (kind == "connections") {
            ok = static_cast<bool>(fields >> out->connections);
        } else if (kind == "requests") {
            ok = static_cast<bool>(fields >> out->requests);
        } else if (kind == "status") {
            std::string hex;
            Bytes b;
            // Exactly one byte is wanted: "0" fails on its odd length and "0001" on its size.
            ok = (fields >> hex) && BytesOfHex(hex, &b) && b.size() == 1;
            if (ok)
                out->status = b[0];
        } else if (kind == "firmware") {
            // Extraction into a char takes whatever character comes next, so the three separators
            // are checked afterwards to refuse text such as 1-2-0-330.
            char dot[3] = {};
            ok = static_cast<bool>(fields >> out->firmware[0] >> dot[0] >> out->firmware[1] >> dot[1] >>
                                   out->firmware[2] >> dot[2] >> out->firmware[3]) &&
                 dot[0] == '.' && dot[1] == '.' && dot[2] == '.';
        } else if (kind == "read") {
            std::string request, body;
            Bytes q, b;
            // A read whose body is empty has no second field.
            ok = (fields >> request) && BytesOfHex(request, &q) && !q.empty();
            if (ok && (fields >> body))
                ok = BytesOfHex(body, &b);
            if (ok)
                out->reads[q] = b;
        } else if (kind == "flash") {
            int segment = 0;
            std::string address, bytes;
            Bytes b;
            ok = (fields >> segment >> address >> bytes) && BytesOfHex(bytes, &b) && address.size() == 8;
            if (ok) {
                const uint32_t start = static_cast<uint32_t>(std::stoul(address, nullptr, 16));
                // The line gives only the address of its first byte: 00000120 with 8 bytes fills
                // 0x120 to 0x127. Cells already set by an earlier line are overwritten.
                for (size_t k = 0; k < b.size(); ++k)
                    out->flash[segment][start + static_cast<uint32_t>(k)] = b[k];
            }
        } else {
            return fail("unknown record '" + kind + "'");
        }
        if (!ok)
            return fail("cannot read '" + line + "'");
    }
    if (number == 0)
        return fail("empty");
    return true;
}

std::string FormatLog(const std::vector<Bytes>& requests) {
    std::string out;
    for (const Bytes& q : requests)
        out += HexOf(q) + "\n";
    return out;
}

bool ParseLog(const std::string& text, std::vector<Bytes>* out) {
    out->clear();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        Bytes q;
        // A blank line decodes to no bytes and is refused, unlike in a state, where blank lines
        // are skipped.
        if (!BytesOfHex(line, &q) || q.empty())
            return false;
        out->push_back(std::move(q));
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    *text = content.str();
    // Only a read error on the file counts. An empty file sets a failure flag on content, not on
    // in, and gives true with empty text.
    return !in.bad();
}

bool WriteFileAtomically(const std::string& path, const std::string& text) {
    // Being in the same directory as the target keeps the rename within one file system, which it
    // needs to replace the target in one step.
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushing brings a failed open or write to light before the rename, so the old target
        // stays in place then. The block closes the stream before the file is renamed.
        if (!out.flush())
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace sim
