/*
 * Plays a HID device that runs one of two firmwares, chosen by bootloader_. A host write enters at
 * OnHostWrite, is padded and logged, and goes through Handle to Application or Bootloader, whose
 * reply is pushed back as an input report unless a fault changes it. A command may also ask for a
 * restart, which plugs a new fake device in the other mode. One mutex guards the state and is
 * released around pushing a reply and replacing the device. Flash is kept as one byte buffer per
 * layout region.
 */
#include "tests/sim/tarvis/tarvis_sim.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint8_t kBootloaderModeByte = 2;

void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened to unsigned first, because shifting a value of 0x80 or more by 24
    // would overflow an int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

} // namespace

std::shared_ptr<TarvisSimulator> TarvisSimulator::Create(std::function<int64_t()> now) {
    // PlugLocked calls shared_from_this, so the object must be owned by a shared_ptr; the private
    // constructor rules out make_shared. The device starts unplugged.
    std::shared_ptr<TarvisSimulator> s(new TarvisSimulator);
    s->now_ = std::move(now);
    s->SetLayout(56, {{0, 0x800, 0x100}});
    return s;
}

// Entered and left with the lock held, but drops it around the HID calls, since OnHostWrite takes
// the same mutex. What those calls need is copied out first. In between device_ is empty, so
// plugged() answers false and replies have nowhere to go.
void TarvisSimulator::PlugLocked(std::unique_lock<std::mutex>& lock) {
    plat::hid::DeviceInfo info;
    info.vendorId = 0x04D8;
    info.productId = 0xF82E;
    info.hardwareIds = {"HID\\VID_04D8&PID_F82E&REV_0001", "HID\\VID_04D8&PID_F82E"};
    info.product = bootloader_ ? "Tarvis boot-loader" : "Tarvis";
    auto old = std::move(device_);
    bool failWrites = writeFailure_;
    lock.unlock();
    if (old)
        plat::hid::RemoveFakeDevice(old);
    auto dev = plat::hid::AddFakeDevice(info, shared_from_this());
    // A write failure set earlier is carried over to the new device, so it survives a replug or
    // restart.
    if (failWrites)
        plat::hid::FakeSetWriteError(dev, plat::hid::kErrIo);
    lock.lock();
    device_ = dev;
}

void TarvisSimulator::Plug() {
    std::unique_lock lock(mu_);
    PlugLocked(lock);
}

void TarvisSimulator::Unplug() {
    std::shared_ptr<plat::hid::FakeHandle> dev;
    {
        std::lock_guard lock(mu_);
        // Moving the handle out under the lock makes a second Unplug do nothing and lets the
        // removal run unlocked.
        dev = std::move(device_);
    }
    if (dev)
        plat::hid::RemoveFakeDevice(dev);
}

bool TarvisSimulator::plugged() {
    std::lock_guard lock(mu_);
    return device_ != nullptr;
}

void TarvisSimulator::SetFault(uint8_t command, Fault fault) {
    std::lock_guard lock(mu_);
    faults_[command] = fault;
}

void TarvisSimulator::FailWritesAfter(uint8_t command) {
    std::lock_guard lock(mu_);
    failAfter_ = command;
}

void TarvisSimulator::SetWriteFailure(bool fail) {
    std::lock_guard lock(mu_);
    // Remembered even with no device present, for PlugLocked to apply later.
    writeFailure_ = fail;
    if (device_)
        plat::hid::FakeSetWriteError(device_, fail ? plat::hid::kErrIo : 0);
}

void TarvisSimulator::SetBootloaderMode(bool on) {
    std::lock_guard lock(mu_);
    // Takes effect for the next request at once, but the product name a host sees changes only at
    // the next Plug.
    bootloader_ = on;
}

bool TarvisSimulator::bootloaderMode() {
    std::lock_guard lock(mu_);
    return bootloader_;
}

void TarvisSimulator::SetVersion(std::array<uint8_t, 4> v) {
    std::lock_guard lock(mu_);
    version_ = v;
}

void TarvisSimulator::SetIdentity(std::array<uint8_t, 14> id) {
    std::lock_guard lock(mu_);
    identity_ = id;
}

void TarvisSimulator::SetStatus(std::array<uint8_t, 7> st) {
    std::lock_guard lock(mu_);
    status_ = st;
}

void TarvisSimulator::SetDataBlock(std::array<uint8_t, 29> block) {
    std::lock_guard lock(mu_);
    block_ = block;
}

std::array<uint8_t, 29> TarvisSimulator::dataBlock() {
    std::lock_guard lock(mu_);
    return block_;
}

void TarvisSimulator::SetKxrReading(uint16_t reading) {
    std::lock_guard lock(mu_);
    kxr_ = reading;
}

void TarvisSimulator::SetLayout(int bytesPerPacket, std::vector<Region> regions, uint8_t fill) {
    std::lock_guard lock(mu_);
    bytesPerPacket_ = bytesPerPacket;
    regions_ = std::move(regions);
    flash_.clear();
    // Addresses count words of two bytes, so a region of 0x100 words gets 512 bytes. A new layout
    // discards whatever had been programmed.
    for (const Region& r : regions_)
        flash_.emplace_back(2 * static_cast<size_t>(r.length), fill);
}

std::vector<uint8_t> TarvisSimulator::Flash(size_t region) {
    std::lock_guard lock(mu_);
    return flash_.at(region);
}

int TarvisSimulator::programErrors() {
    std::lock_guard lock(mu_);
    return programErrors_;
}

std::vector<TarvisSimulator::Received> TarvisSimulator::Log() {
    std::lock_guard lock(mu_);
    return log_;
}

std::vector<uint8_t> TarvisSimulator::Commands() {
    std::lock_guard lock(mu_);
    std::vector<uint8_t> out;
    for (const Received& r : log_)
        out.push_back(r.payload[0]);
    return out;
}

void TarvisSimulator::ClearLog() {
    std::lock_guard lock(mu_);
    log_.clear();
}

void TarvisSimulator::OnHostWrite(const uint8_t* data, size_t len) {
    // Byte 0 is the report id and is dropped; a write without payload is ignored and not logged.
    // Padding to 64 bytes lets the command handlers index the payload without checking its length.
    if (len < 2)
        return;
    std::vector<uint8_t> payload(data + 1, data + len);
    payload.resize(64, 0xFF);
    std::unique_lock lock(mu_);
    log_.push_back({now_ ? now_() : 0, payload, bootloader_});
    int restartInto = -1;
    std::vector<uint8_t> reply = Handle(payload, &restartInto);
    // Faults act on the finished reply only: a command with NoReply still changes state, erases
    // flash or restarts the device.
    auto fault = faults_.find(payload[0]);
    if (!reply.empty() && fault != faults_.end()) {
        if (fault->second == Fault::NoReply)
            reply.clear();
        // The substitute always differs from the request: 0x81 is answered as 0x24, every other
        // command as 0x81.
        if (fault->second == Fault::WrongCommand)
            reply[0] = payload[0] == 0x81 ? 0x24 : 0x81;
    }
    bool failNext = failAfter_ != 0 && payload[0] == failAfter_;
    // The reply goes to the device that was present when the request was handled, even if a
    // restart follows.
    auto dev = device_;
    lock.unlock();
    if (!reply.empty() && dev) {
        uint8_t report[65] = {0};
        std::copy_n(reply.begin(), std::min<size_t>(reply.size(), 64), report + 1);
        plat::hid::FakePushInput(dev, report, sizeof report);
    }
    if (failNext && dev)
        plat::hid::FakeSetWriteError(dev, plat::hid::kErrIo);
    // -1 means no restart, 0 the application and 1 the boot-loader. This comes after the reply is
    // pushed, because replugging removes the device that carries it.
    if (restartInto >= 0) {
        // The microcontroller restarts: it drops off the bus and comes back in the other firmware.
        lock.lock();
        bootloader_ = restartInto == 1;
        PlugLocked(lock);
    }
}

std::vector<uint8_t> TarvisSimulator::Handle(const std::vector<uint8_t>& p, int* restartInto) {
    // Answered in both modes; the second byte tells which firmware is running.
    if (p[0] == 0xCC) {
        std::vector<uint8_t> r{0xCC, static_cast<uint8_t>(bootloader_ ? kBootloaderModeByte : 1)};
        r.insert(r.end(), version_.begin(), version_.end());
        return r;
    }
    return bootloader_ ? Bootloader(p, restartInto) : Application(p, restartInto);
}

std::vector<uint8_t> TarvisSimulator::Application(const std::vector<uint8_t>& p, int* restartInto) {
    const uint8_t cmd = p[0];
    std::vector<uint8_t> r{cmd};
    switch (cmd) {
    case 0x24:
        r.insert(r.end(), identity_.begin(), identity_.end());
        return r;
    case 0x81:
        r.insert(r.end(), status_.begin(), status_.end());
        return r;
    case 0x26:
        // 0xFF in the second byte reads the block back; any other value stores payload bytes 2 to
        // 30 and gets no reply.
        if (p[1] == 0xFF) {
            r.insert(r.end(), block_.begin(), block_.end());
            return r;
        }
        std::copy_n(p.begin() + 2, 29, block_.begin());
        return {};
    case 0x87:
        r.push_back(static_cast<uint8_t>(kxr_ >> 8));
        r.push_back(static_cast<uint8_t>(kxr_));
        return r;
    case 0x82:
        status_[5] = p[2];
        return {}; // status byte 5 follows the internal loop
    case 0x83:
        status_[4] = p[2];
        return {}; // status byte 4 follows the microphone enable
    case 0x30:
        *restartInto = 1;
        return r;
    default:
        return {}; // 84, 85, 86, 88 and unknown commands: no reply
    }
}

std::vector<uint8_t> TarvisSimulator::Bootloader(const std::vector<uint8_t>& p, int* restartInto) {
    switch (p[0]) {
    case 0x02: {
        std::vector<uint8_t> r(64, 0);
        r[0] = 0x02;
        r[1] = static_cast<uint8_t>(bytesPerPacket_);
        // Each region takes nine bytes from byte 3: type, start, length. The second record
        // therefore starts at byte 12. A 0xFF type ends a list of fewer than six; with six there
        // is no end mark, and further regions are not reported.
        for (size_t i = 0; i < 6; ++i) {
            if (i >= regions_.size()) {
                r[3 + 9 * i] = 0xFF;
                break;
            }
            r[3 + 9 * i] = regions_[i].type;
            PutLe32(r, 4 + 9 * i, regions_[i].start);
            PutLe32(r, 8 + 9 * i, regions_[i].length);
        }
        return r;
    }
    case 0x04:
        for (auto& f : flash_)
            std::fill(f.begin(), f.end(), 0xFF);
        return {};
    case 0x05: {
        uint32_t address = Le32(p, 1);
        size_t n = p[5];
        // Six bytes go to command, address and count, which leaves 58 for data.
        if (n == 0 || n > 58) {
            ++programErrors_;
            return {};
        }
        for (size_t ri = 0; ri < regions_.size(); ++ri) {
            const Region& reg = regions_[ri];
            if (address < reg.start || address >= reg.start + reg.length)
                continue;
            // Word address 0x810 in a region starting at 0x800 gives byte offset 32.
            size_t offset = 2 * static_cast<size_t>(address - reg.start);
            // Data running past the region's end is not written in part; the break leads to the
            // error count below.
            if (offset + n > flash_[ri].size())
                break;
            // Data sits at the end of the payload, not right after the count: 56 bytes occupy
            // payload bytes 8 to 63.
            std::copy_n(p.begin() + static_cast<std::ptrdiff_t>(64 - n), n,
                        flash_[ri].begin() + static_cast<std::ptrdiff_t>(offset));
            return {};
        }
        ++programErrors_;
        return {};
    }
    case 0x08:
        *restartInto = 0;
        return {};
    default:
        return {}; // 06 and anything else: silent
    }
}

} // namespace sim
