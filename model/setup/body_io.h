#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Little-endian cursors over setup and preset bodies. The reader never reads
// past its buffer: a read beyond the end yields zero and marks it failed, so
// callers check Failed() once after a whole record. Every value read as a
// double reaches the unit as a 32-bit float, so one that is not finite or lies
// beyond that range is marked too (OutOfRange): no writer produces it.
class BodyReader {
public:
    explicit BodyReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    int32_t Int();
    double Double();
    void Skip(size_t count);

    bool Has(size_t count) const { return !failed_ && count <= bytes_.size() - pos_; }
    bool Failed() const { return failed_; }
    bool OutOfRange() const { return outOfRange_; }
    size_t Position() const { return pos_; }
    std::span<const uint8_t> Rest() const { return bytes_.subspan(pos_); }

private:
    void Fail() { failed_ = true; }

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool failed_ = false;
    bool outOfRange_ = false;
};

class BodyWriter {
public:
    explicit BodyWriter(std::vector<uint8_t>& out) : out_(out) {}

    void Int(int32_t value);
    void Double(double value);
    void Bytes(const uint8_t* data, size_t count);

private:
    std::vector<uint8_t>& out_;
};
