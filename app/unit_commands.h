#pragma once
// Typed sends through the command dispatcher. One function per shape of command: what the
// code is sent on (a memory, a position or channel of it, a source's input) and the record it
// carries, typed; the dispatcher's result policy (the trace line, a failed send shown and the
// link closed) applies to every one. Change() is the one way a setting edit reaches the unit:
// the model first, then the send, then the setup is marked modified, then the refresh.
//
//     unit::Write(*app, unit::WriteAutoAux, &aux);
//     unit::WriteOn(*app, unit::WriteEqBand, memory, position, section, peq);
//     unit::Change(*app, [&] { bank.powerOnDelay1 = v; }, [&] { return unit::Write(...); });

#include "app/unit_codes.h"

#include <concepts>
#include <functional>

class BellPair;
class DynamicEq;
class EqSection;
class GraphicEq31;
class InputChannelEq;
class InputEq;
class MemoryBank;
class ParametricEq13;
class PeqCurve;
struct AutoAuxSettings;
struct BandLimitFilter;
struct FirCrossover;
struct FlattenerPoint;
struct GongSignalSettings;
struct IirCrossover;
struct InputRecord;
struct OutputDelay;
struct WifiModuleSettings;

namespace app {

class Quenta2App;

namespace unit {

// What a code may carry: a record of the model, a run of numbers, or the table of sources.
template <class R>
concept Record = std::same_as<R, int> || std::same_as<R, double> || std::same_as<R, AutoAuxSettings> ||
    std::same_as<R, BellPair> || std::same_as<R, DynamicEq> || std::same_as<R, EqSection> ||
    std::same_as<R, GraphicEq31> || std::same_as<R, InputChannelEq> || std::same_as<R, InputEq> ||
    std::same_as<R, MemoryBank> || std::same_as<R, ParametricEq13> || std::same_as<R, PeqCurve> ||
    std::same_as<R, BandLimitFilter> || std::same_as<R, FirCrossover> || std::same_as<R, FlattenerPoint> ||
    std::same_as<R, GongSignalSettings> || std::same_as<R, IirCrossover> || std::same_as<R, InputRecord> ||
    std::same_as<R, OutputDelay> || std::same_as<R, WifiModuleSettings> || std::same_as<R, InputEq*>;

namespace detail {
// Quenta2App::SendCommand with value 0. The dispatcher only reads what a write carries.
int Dispatch(Quenta2App& app, Code code, int channel, int* inout, int arg, void* data);
} // namespace detail

// ---- numbers only ----
// A code with at most one number: EndUpdate, BeginUpdate, SelectActiveSource, PollStatus,
// StoreSettings, ResetUnit, the flags, the wifi module's bare commands, the calculation jobs.
int Send(Quenta2App& app, Code code, int arg = 0);
// A code on one memory (or unit channel) and a number: SelectMemory, SelectPreset, ResetMemory,
// WriteDelayTrims, WriteMemoryGeq, JobReadSetup, JobWriteSetup, the memory's switches.
int SendOn(Quenta2App& app, Code code, int memory, int arg = 0);
// A code on an item of a memory (a position, an output channel; or a source's input with
// memory 0, item the source, arg the input): WriteSourceInputGeq, JobWriteInputCurves,
// JobClearAllPassSection, JobWriteAllPassSections, JobWriteMasterCurve.
int SendItem(Quenta2App& app, Code code, int memory, int item, int arg = 0);

// ---- writes: a record ----
// A record the code names alone, or on a memory: WriteMemoryTable, WriteAutoAux,
// WriteGongSignal, WriteDelays, JobWriteDelayFlags, the wifi texts, WritePowerDelay (two ints),
// JobCalcFlattener (three ints), the master levels (a double), WriteInputTable (doubles),
// WriteSourceSettings (the sources), WriteDynamicEq, WriteBassBoost, WriteEqEnable (memory,
// enable; the mode), JobWriteMasterSection, JobWriteMasterCurveBands, JobWriteSensitivityRange
// (arg the source; the range code).
template <Record R> int Write(Quenta2App& app, Code code, const R* record, int memory = 0, int arg = 0) {
    return detail::Dispatch(app, code, memory, nullptr, arg, const_cast<R*>(record));
}
// A record of an item of a memory: WritePositionGeq, WriteEqBand (arg the section),
// WritePositionEq, WritePositionPeq (arg which parts), WriteOutputDelay, WriteAutoEqCurve,
// WriteChannelLink (item the channel, arg the first switch; the second), WriteFlattener,
// WriteSensitivity (item the input, arg the source), JobWriteBandEnable, JobWriteBandLink,
// JobWriteCrossoverPair (arg the state; the FIR flag), JobWriteIirCrossover and
// JobWriteFirCrossover (arg the link flag), and a source's input (memory 0, item the source,
// arg the input): JobWriteInputSwitches, JobWriteInputAllPass, JobWriteInputSection,
// JobWriteInputCurve.
template <Record R> int WriteOn(Quenta2App& app, Code code, int memory, int item, int arg, const R* record) {
    return detail::Dispatch(app, code, memory, &item, arg, const_cast<R*>(record));
}
// A record with a run of numbers in place of the item: WriteOutputGain (the changed channels,
// arg relative; the level), WifiSetFlags (three flags; the settings).
template <Record R>
int WriteOnItems(Quenta2App& app, Code code, int memory, const int* items, int arg, const R* record) {
    return detail::Dispatch(app, code, memory, const_cast<int*>(items), arg, const_cast<R*>(record));
}

// ---- reads: into the caller's record ----
// ReadInputCrossovers, ReadCrossovers12, ReadBlock9C (channel the input), ReadAutoAux,
// ReadGongSignal, ReadPowerDelay (two ints).
template <Record R> int Read(Quenta2App& app, Code code, R* into, int channel = 0, int arg = 0) {
    return detail::Dispatch(app, code, channel, nullptr, arg, into);
}
// With numbers in and out beside the record: ReadResponse (memory; the curve), ReadBlock9A
// (channel the input; end and more flags out), ReadFlattener (channel the input; the state
// out), ReadSensitivity (the input), ReadDelays (the mode in and out).
template <Record R> int ReadOn(Quenta2App& app, Code code, int channel, int* items, int arg, R* into) {
    return detail::Dispatch(app, code, channel, items, arg, into);
}

// ---- a setting edit ----
// change() on the model, then send() (one of the calls above; its result is returned), then
// the setup is marked modified, then refresh(). Without a model nothing runs.
int Change(Quenta2App& app, const std::function<void()>& change, const std::function<int()>& send,
           const std::function<void()>& refresh = {});

} // namespace unit
} // namespace app
