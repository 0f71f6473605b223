/*
 * Splits a handle into a table of virtual calls and the state behind it. Target owns the
 * TargetCore by value and TargetImpl adds no state, so queuing, locking and the worker thread stay
 * in the core.
 */
#pragma once
// The object behind a handle: Target's sixteen operations in their slot order, each
// forwarding to the handle's TargetCore.

#include <cstdint>

#include "measurement_interface/target_core.h"

namespace tarvis {

// The declaration order fixes the slots: inserting or moving a virtual function makes a caller
// that goes by position reach another operation.
class Target {
public:
    virtual int32_t Start() = 0;
    virtual int32_t Stop() = 0;
    virtual int32_t GetInfo(uint8_t* version, uint8_t* identity, uint8_t* status) = 0;
    virtual int32_t SetRcvdWnd(const TarvisStatusSink* sink) = 0;
    virtual int32_t SetRange(int32_t value) = 0;
    virtual int32_t EnableInternalLoop(int32_t value) = 0;
    virtual int32_t ResetXMOS() = 0;
    virtual int32_t Set176Mode(int32_t value) = 0;
    virtual int32_t EnableMic(int32_t value) = 0;
    virtual int32_t SelectMic(int32_t index) = 0;
    virtual int32_t GetSelectedMic() = 0;
    virtual int32_t CheckKXRMic(int32_t* reading) = 0;
    virtual int32_t UpdateMicroFirmware(const char* path) = 0;
    virtual int32_t GetCommunicationState() = 0;
    virtual int32_t GetData(uint8_t* block) = 0;
    virtual int32_t PutData(const uint8_t* block) = 0;

    // Not virtual, so it takes no slot.
    TargetCore& core() { return core_; }

protected:
    // The core keeps a reference to env, which must therefore outlive the target.
    explicit Target(Environment& env) : core_(env) {}
    // Protected and non-virtual: deleting through a Target* does not compile, and no destructor
    // takes a slot.
    ~Target() = default; // handles are never destroyed through a Target

private:
    TargetCore core_;
};

class TargetImpl final : public Target {
public:
    explicit TargetImpl(Environment& env = Env()) : Target(env) {}
    // Destroying the base part runs ~TargetCore, which stops and joins the worker.
    ~TargetImpl() = default;

    int32_t Start() override { return core().Start(); }
    int32_t Stop() override { return core().Stop(); }
    int32_t GetInfo(uint8_t* version, uint8_t* identity, uint8_t* status) override {
        // The core call has no result, so the 1 does not tell whether the bytes ever came from the
        // device.
        core().GetInfo(version, identity, status);
        return 1;
    }
    int32_t SetRcvdWnd(const TarvisStatusSink* sink) override {
        core().SetRcvdWnd(sink);
        return 1;
    }
    int32_t SetRange(int32_t value) override { return core().SetRange(value); }
    int32_t EnableInternalLoop(int32_t value) override { return core().EnableInternalLoop(value); }
    int32_t ResetXMOS() override { return core().ResetXMOS(); }
    int32_t Set176Mode(int32_t value) override { return core().Set176Mode(value); }
    int32_t EnableMic(int32_t value) override { return core().EnableMic(value); }
    int32_t SelectMic(int32_t index) override { return core().SelectMic(index); }
    int32_t GetSelectedMic() override { return core().GetSelectedMic(); }
    int32_t CheckKXRMic(int32_t* reading) override { return core().CheckKXRMic(reading); }
    int32_t UpdateMicroFirmware(const char* path) override { return core().UpdateMicroFirmware(path); }
    int32_t GetCommunicationState() override { return core().GetCommunicationState(); }
    int32_t GetData(uint8_t* block) override { return core().GetData(block); }
    int32_t PutData(const uint8_t* block) override {
        core().PutData(block);
        return 1;
    }
};

} // namespace tarvis
