// The simulated interface inside the test build of TarvisComm.so.
#include "tests/measure/tarvis_sim_control.h"

#include <mutex>

#include "measurement_interface/environment.h"
#include "measurement_interface/target_core.h"
#include "platform/hid/hid.h"
#include "tests/sim/tarvis/tarvis_sim.h"

namespace {

// Held by each function here that touches gSim or gStatus.
std::mutex gMu;
std::shared_ptr<sim::TarvisSimulator> gSim;
// The status as plugged in. Later changes are not written here; StatusByte works them out from the
// log.
std::array<uint8_t, 7> gStatus{};

// Replaces an earlier simulator, so the log starts empty. Version, status, reading and faults are
// set before the final Plug, so the library meets a fully configured device.
void Plug(const uint8_t* version4, const uint8_t* status7, int bootloader, int kxrReading, int kxrNoReply) {
    std::lock_guard lock(gMu);
    plat::hid::SetFakeOnly(true);
    tarvis::Timings& t = tarvis::Env().timings;
    t.readTimeoutMs = 300;
    t.writeTimeoutMs = 300;
    t.requestWaitMs = 2000;
    if (gSim)
        gSim->Unplug();
    gSim = sim::TarvisSimulator::Create();
    gSim->SetVersion({version4[0], version4[1], version4[2], version4[3]});
    std::copy_n(status7, 7, gStatus.begin());
    gSim->SetStatus(gStatus);
    gSim->SetKxrReading(static_cast<uint16_t>(kxrReading));
    if (kxrNoReply)
        gSim->SetFault(0x87, sim::TarvisSimulator::Fault::NoReply);
    gSim->SetBootloaderMode(bootloader != 0);
    gSim->Plug();
}

void Unplug() {
    std::lock_guard lock(gMu);
    if (gSim)
        gSim->Unplug();
    gSim.reset();
}

// Writes at most cap entries but returns the full count, so the result can exceed cap. Bytes 0x84,
// 0x00, 0x02 become 0x840002.
int Requests(uint32_t* out, int cap) {
    std::lock_guard lock(gMu);
    if (!gSim)
        return 0;
    int n = 0;
    for (const auto& r : gSim->Log()) {
        if (n < cap)
            out[n] = static_cast<uint32_t>(r.payload[0]) << 16 | r.payload[1] << 8 | r.payload[2];
        ++n;
    }
    return n;
}

void ClearLog() {
    std::lock_guard lock(gMu);
    if (gSim)
        gSim->ClearLog();
}

// Starts from the plugged-in status and lets the last matching request win. Clearing the log
// therefore takes the answer back to the plugged-in value until another request comes. No
// simulator, or an index other than 0 or 1, gives -1.
int StatusByte(int index) {
    std::lock_guard lock(gMu);
    if (!gSim || index < 0 || index > 1)
        return -1;
    // Requests 0x83 (microphone) and 0x82 (loop) carry the new state in their third byte.
    int value = gStatus[4 + index];
    for (const auto& r : gSim->Log())
        if (r.payload[0] == (index == 0 ? 0x83 : 0x82) && r.payload[1] == 0x00)
            value = r.payload[2];
    return value;
}

uint8_t MicMask(int32_t index) {
    return tarvis::TargetCore::MicMask(index);
}

const TarvisSimControl kControl{Plug, Unplug, Requests, ClearLog, StatusByte, MicMask};

} // namespace

// C linkage and default visibility let dlsym find this under the plain name in TARVIS_SIM_CONTROL.
extern "C" __attribute__((visibility("default"))) const TarvisSimControl* TarvisSimControlBlock() {
    return &kControl;
}
