#pragma once
// The command layer towards one DSP unit. Each unit command is one operation returning a
// result code: it checks the object's state, builds the request, runs it as one blocking
// transaction of the link session and, for a read, decodes the reply into the setup model or
// the caller's variables. All operations run on the GUI thread.

#include "device/link_clock.h"
#include "device/link_session.h"
#include "device/link_status.h"
#include "device/message_queue.h"
#include "device/protocol/protocol_host.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class InputEq;
class OutputChannel;
class InputChannelEq;
class MemoryBank;
class PeqCurve;
class EqSection;
class GraphicEq31;
class ParametricEq13;
class BellPair;
class DynamicEq;
struct IirCrossover;
struct FirCrossover;
struct OutputDelay;
struct InputRecord;
struct BandLimitFilter;
struct FlattenerPoint;
struct AutoAuxSettings;
struct GongSignalSettings;
struct PositionSlot;
struct SectionRecord;

namespace device {

class SetupBackup;

// Request and reply codes of the reads.
enum ReadOpcode : uint8_t {
    kOpReadPositionGeq = 0x34,
    kOpReadSourceInputGeq = 0x39,
    kOpReadMemoryGeq = 0x3C,
    kOpReadCrossover = 0x91,
    kOpReadOutputGain = 0x92,
    kOpReadOutputDelay = 0x93,
    kOpReadPositionEq = 0x94,
    kOpReadChannelLinks = 0x95,
    kOpReadAutoEqValues = 0x96,
    kOpReadAutoEqCurve = 0x97,
    kOpReadInputCrossovers = 0x98, // also the FIR crossover read of old builds
    kOpReadSourceInputPeq = 0x99,
    kOpReadBlock9A = 0x9A,
    kOpReadPositionPeq = 0x9B,
    kOpReadBlock9C = 0x9C,
    kOpReadFlattener = 0x9D,
    kOpReadAllPassSection = 0x9E,
    kOpReadCrossovers12 = 0x9F,
    kOpReadSensitivity = 0xB0,
    kOpReadInputTable = 0xD1,
    kOpReadSourceSettings = 0xD2,
    kOpReadActiveSource = 0xD3,
    kOpReadChannelStatus = 0xD4,
    kOpReadChannelMap = 0xD5,
    kOpReadEqEnable = 0xD6,
    kOpReadMasterLevels = 0xD7,
    kOpReadDynamicEq = 0xD8,
    kOpReadAutoAux = 0xD9,
    kOpReadGongSignal = 0xDA,
    kOpReadDelays = 0xDB,
    kOpReadPeqCurve = 0xDC,
    kOpReadInputConfig = 0xDD,
    kOpReadBassBoost = 0xDE,
    kOpSetNoAckMode = 0xE5,
    kOpWritePcMode = 0xF0,
    kOpReadStoredFlag = 0xF1,
    kOpReadDeviceStatus = 0xF2,
    kOpReadOptionLevel = 0xF4,
    kOpReadPowerOnHiLevel = 0xFC,
    kOpReadMemoryTable = 0xFD,
    kOpReadPowerDelay = 0xFE,
};

// The reply code of a read: the opcode - 0x90, with six exceptions.
uint8_t ReplyCodeOf(uint8_t readOpcode);

// What the channel status poll and the status reads report about the unit. The memory bank
// has no fields for these, so the protocol keeps them beside its other unit state.
struct UnitStatusBlock {
    int statusFlags[5] = {};
    int statusValue = 0;
    int outputIndicatorA[13] = {};
    int outputIndicatorB[13] = {};
    int inputIndicatorA[14] = {};
    int inputIndicatorB[14] = {};
    int autoCommutationDone = 0;
    int flattenerDone = 0;
    int delayCompensationDone = 0;
    int sensitivityDone1 = 0;
    int sensitivityDone2 = 0;
    double statusLevel = 0.0;    // dB
    double batteryVoltage = 0.0; // V
};

struct UnitSharedStatus {
    int unitStatusPresent = 0;
    int memoryPage = 0;
    int storedFlag = 0;
};

class DeviceProtocol {
public:
    DeviceProtocol(ProtocolHost* application, int firmwareType, LinkClock& clock = SystemLinkClock());
    ~DeviceProtocol();
    DeviceProtocol(const DeviceProtocol&) = delete;
    DeviceProtocol& operator=(const DeviceProtocol&) = delete;

    // ---- connection ----
    // 0 USB, 1 network. Over USB: UnitNotConnected without a unit, NoPermission for a unit this
    // user may not open.
    int Connect(int linkChoice);
    int Disconnect(int notify);
    // 1 when the flag changed.
    int SetPaused(int on);
    int SetNoAckMode(int on);
    void SetFirmwareType(int type) { firmwareType_ = type; }
    void CloseNetworkLink();

    // ---- queries ----
    int IsConnected() const { return connected_; }
    int AreSettingsStored() const { return connected_ ? settingsStored_ : 1; }
    int IsSetupRead() const { return setupRead_; }
    int IsPaused() const { return paused_; }
    int IsNoAckMode() const { return noAck_; }
    const std::array<int, 4>& GetVersion() const { return version_; }
    const std::array<int, 4>& GetFirmwareImageVersion() const { return imageVersion_; }
    const std::array<int, 4>& GetRemoteVersion() const { return remoteVersion_; }
    const char* GetSerialNumber() const { return serial_; }
    int HasRemote() const { return remotePresent_; }
    int GetFirmwareType() const { return firmwareType_; }
    int GetOptionLevel() const { return optionLevel_; }
    void SetFirmwareUpdateFlag(int flag) { firmwareUpdate_ = flag; }
    int GetFirmwareBuild() const;
    static int MinBuildForFeature(int feature);
    // The unit's build reaches the feature's minimum build (unsigned comparison).
    bool HasFeature(int feature) const;
    int LinkKind() const { return linkKind_; }
    int Socket() const { return socket_; }

    // The boot-loader bit of the last full device status read.
    int bootLoader = 0;
    UnitStatusBlock& StatusBlock() { return status_; }
    UnitSharedStatus& SharedStatus() { return shared_; }

    // ---- conversions ----
    static double GainByteToDb(uint8_t b);
    static uint8_t DbToGainByte(double db);
    static double LevelByteToDb(uint8_t b);
    static uint8_t DbToLevelByte(double db);
    static int UnitToModelFilterType(int unitType);
    static int ModelToUnitFilterType(int modelType);
    static int OutputIndexToChannelCode(int index);
    static int ChannelCodeToOutputIndex(int code);
    static void DeviceCodeToSpeaker(int code, int flag, int* group, int* role);
    static void SpeakerToDeviceCode(int group, int role, int* code, int* flag);

    // ---- status and identity ----
    int ReadDeviceStatus(int* bootLoaderOut = nullptr);
    int ReadOptionLevel();
    int ReadChannelStatus(int selectorBit);
    int ReadStoredFlag(int* flag);
    int ReadActiveSource(int* source);
    int ReadPowerOnHiLevel(int* value);
    int ReadMemoryTable(MemoryBank* bank);
    int ReadPowerDelay(int* value1, int* value2);
    // Pause bit in bit 0, from build 290 the PC-mode bit in bit 1 of the request's byte 1.
    int WritePcMode(int pause, int pcMode);

    // ---- sources and inputs ----
    int ReadSourceSettings(InputEq* const sources[4]);
    int ReadInputConfig(int* configValue, InputRecord inputs[6]);
    int ReadSensitivity(int source, int input, double* value, int* range);
    int ReadInputTable(double values[12]);
    int ReadInputCrossovers(int selectorBit, InputRecord inputs[6]);
    int ReadCrossovers12(int selectorBit, BandLimitFilter records[12]);
    int ReadSourceInputPeq(int source, int input, int* flagA, int* flagB, int* flagC, int* flagD,
                           PeqCurve* curve9, PeqCurve* curve4, EqSection* extra);
    int ReadSourceInputGeq(int source, int input, int* flagA, int* flagB, int* flagD, GraphicEq31* graphic);
    int ReadFlattener(int selectorBit, int set, int input, FlattenerPoint sections[4], int* state,
                      int* secondSet);
    int ReadDelays(int* flag1, int values[12], int* flag2, int bits[12], int* valueMode);

    // ---- outputs and positions ----
    int ReadChannelMap(OutputChannel* const outputs[20], int* firBit, int* passThrough, int channelValues[13],
                       int* graphicMode);
    int ReadChannelLinks(int switchA[13], int switchB[13]);
    // firUsesIirHighPass designs a FIR record's high-pass side as IIR sections (subwoofers).
    int ReadCrossover(int memory, int position, int index, int surround, int* eqLink, IirCrossover* iir,
                      FirCrossover* fir, int flags[10], int firUsesIirHighPass = 0);
    int ReadOutputDelay(int memory, int channel, OutputDelay* delay);
    int ReadOutputGain(int memory, int channel, double* gainDb);
    int ReadPositionEq(int memory, int position, int* flag1, int* flag2, ParametricEq13* eq);
    int ReadAllPassSection(int memory, int channel, int* flag, SectionRecord* section);
    int ReadPositionPeq(int memory, int position, PositionSlot* slot);
    int ReadPositionGeq(int memory, int position, int* flag1, int* flag2, GraphicEq31* graphic);

    // ---- memories and shared settings ----
    int ReadMasterLevels(double* level1, double* level2);
    int ReadEqEnable(int memory, int* enable, int* mode);
    int ReadMemoryGeq(int memory, int* curveFlag, GraphicEq31* graphic);
    int ReadPeqCurve(int memory, int* curveFlag, PeqCurve* curve, EqSection* extra);
    int ReadAutoEqCurve(int memory, int curveType, int* mode, PeqCurve* curve);
    int ReadDynamicEq(int memory, int* enable, DynamicEq* eq);
    int ReadBassBoost(int memory, int* enable, BellPair* pair);
    int ReadAutoAux(AutoAuxSettings* aux);
    int ReadGongSignal(GongSignalSettings* gong);

    // ---- measurement blocks ----
    int ReadAutoEqValues(int memory, int curveType, int block, double* values, int count);
    int ReadBlock9A(int selectorBit, int channel, int block, double* values, int count, int* status,
                    int* state);
    int ReadBlock9C(int selectorBit, int channel, int block, double* values, int count);

    // ---- the whole setup ----
    // -1 reads everything, 0..7 one memory. The model changes only when the read succeeds.
    int ReadSetup(int memory);

    // ---- writes and unit control (device/protocol/writes) ----
    int BeginUpdate(int bit);
    int EndUpdate();
    int SelectMemory(int memory);
    int SelectPreset(int memory, int preset);
    int SelectActiveSource(int source);
    int ResetMemory(int memory);
    int WriteMemoryTable(const MemoryBank* bank);
    int WriteFlagE8(int first, int second);
    int WriteFlagEF(int eqSwitch);
    int WritePowerOnHiLevel(int on);
    int WritePowerDelay(int first, int second);
    int WriteMasterLevels(double level1Db, double level2Db);
    int WriteModeC4(int job, int run, int options);
    int WriteAutoAux(const AutoAuxSettings* aux);
    int WriteGongSignal(const GongSignalSettings* gong);
    int WriteOptionLevel();
    int WriteOutputGain(int memory, const int mask[13], int relative, double levelDb);
    // passThrough: null takes the memory bank's pass-through choice for this memory.
    int WriteCrossover(int memory, int position, int index, int surround, int eqLink, const IirCrossover* iir,
                       const FirCrossover* fir, const int* flags, const int* passThrough = nullptr);
    int WriteOutputDelay(int memory, int channel, const OutputDelay* delay);
    int WriteDelayTrims(int memory, OutputChannel* const outputs[20]);
    int WriteChannelLink(int channel, int switchA, int switchB);
    int WriteChannelMap(int firFlag, int passThrough, int kind, const int channelValues[13], int eqKind,
                        OutputChannel* const outputs[20]);
    int WriteEqBand(int memory, int position, int unitSection, int enableValue, int linkFlag,
                    const SectionRecord* section);
    int WritePositionEq(int memory, int position, int enableValue, int linkFlag, const ParametricEq13* eq);
    int WritePositionGeq(int memory, int position, int enableValue, int linkFlag, const GraphicEq31* graphic);
    int WritePositionPeq(int memory, int position, int flagA, int flagB, const ParametricEq13* eq,
                         const GraphicEq31* graphic, int linkFlag, int enableValue, const PeqCurve* curve,
                         int curveEnable);
    int WriteAllPassSection(int memory, int channel, int flag, const SectionRecord* section);
    // section -1: every all-pass section of the container's equaliser in that memory.
    int WriteAllPassSections(int memory, int section, const InputChannelEq* container,
                             OutputChannel* const outputs[20]);
    int WriteEqEnable(int memory, int enable, int mode);
    int WriteDynamicEq(int memory, int enable, const DynamicEq* eq, int markChanged);
    int WriteBassBoost(int memory, int enable, const BellPair* pair, int markChanged);
    int WritePeqCurve(int memory, int flagA, int flagB, int graphicSelector, const PeqCurve* curve,
                      const EqSection* section);
    int WriteMemoryGeq(int memory, int graphicSelector, const GraphicEq31* graphic);
    int WriteAutoEqValues(int curve, const int memoryMask[8], int block, const double* values, int count);
    int WriteAutoEqCurve(int memory, int curve, int curveMode, const PeqCurve* bands);
    int WriteSourceSettings(InputEq* const sources[4]);
    int WriteSensitivity(int source, int input, double value, int rangeCode);
    int WriteInputTable(const double values[12]);
    int WriteInputConfig(int bit1, int bit2, int configValue, const InputRecord inputs[6]);
    int WriteSourceInputPeq(int source, int input, int sectionFlag1, int sectionFlag2, int switch1,
                            int switch2, int switch3, const PeqCurve* curve, int allPassSwitch,
                            const PeqCurve* allPass, const EqSection* section);
    int WriteSourceInputGeq(int source, int input, int switch1, int switch2, int switch3,
                            const GraphicEq31* graphic);
    int WriteBlock8A(int input, int block, const double* values, int count);
    int WriteBlock90(int input, int block, const double* values, int count);
    int WriteFlattener(int input, const FlattenerPoint record[4], int first, int second, int active);
    int WriteInputCrossovers(const InputRecord inputs[6]);
    int WriteCrossovers12(const BandLimitFilter filters[12]);
    // valuesA, valuesB: 12 values each, or null when not sent.
    int WriteDelays(int flagA, const int* valuesA, int flagB, const int* valuesB);
    int StoreSettings();
    int ResetUnit();
    int RestartUnit(int bootLoader, int wait);
    int WriteFirmwareBlock(int address, int segment, int recordType, int first, const uint8_t* data,
                           int length);
    // -1 writes everything, 0..7 one memory.
    int WriteSetup(int memory, InputEq* const sources[4], OutputChannel* const outputs[20],
                   InputChannelEq* const positions[9], MemoryBank* bank);
    int WriteOutputConfig(int mode, int inputConfigBit, int ignored, InputEq* const sources[4],
                          OutputChannel* const outputs[20], MemoryBank* bank);
    // ---- end of writes and unit control ----

    // Tests and service setups: the port the network link connects to (0: the one found).
    void SetUnitPort(uint16_t port) { unitPort_ = port; }
    // The unit of a twin pair this object talks to: 0 the main one, 1 the second. Both number
    // their channels from 0, so in twin mode a unit's channel map holds its own outputs only.
    void SetTwinUnit(int unit) { twinUnit_ = unit; }
    int TwinUnit() const { return twinUnit_; }
    LinkSession& Session() { return *session_; }

    // A read's reply bytes (reply.h).
    struct Reply;

private:
    class SetupReader;
    friend class SetupReader;

    // The frame every command shares: -1 to go on, else the result to return.
    enum FrameSkip : unsigned { kSkipNone = 0, kSkipMode = 1, kSkipPause = 2 };
    int Precheck(unsigned skip = kSkipNone) const;
    // Runs a read whose preconditions passed; fills reply on success.
    int Exchange(std::vector<uint8_t> request, size_t replyLength, uint8_t code, Reply& reply);
    // Precheck, then Exchange; reply.received tells whether there is anything to decode.
    int Read(std::vector<uint8_t> request, size_t replyLength, uint8_t code, Reply& reply,
             unsigned skip = kSkipNone);
    int ReadOpcodeOnly(uint8_t opcode, size_t replyLength, Reply& reply, unsigned skip = kSkipNone);
    // ---- writes (device/protocol/writes) ----
    class SetupWriter;
    friend class SetupWriter;
    // Precheck, then SendWrite.
    int Write(std::vector<uint8_t> request, uint8_t ack, bool clearsStored, unsigned skip = kSkipNone);
    // Runs a write whose preconditions passed; a success of a setting change clears the stored flag.
    int SendWrite(std::vector<uint8_t> request, uint8_t ack, bool clearsStored,
                  uint32_t timeoutMs = kCommandTimeoutMs);
    // ---- end of writes ----
    SetupModel& Model() const { return application_->Model(); }
    int WorkingMode() const;
    // The build the decoders go by.
    unsigned Build() const { return static_cast<unsigned>(GetFirmwareBuild()); }

    ProtocolHost* application_;
    std::unique_ptr<LinkSession> session_;
    int linkKind_ = kLinkUsb;
    int socket_ = 0;
    int connected_ = 0;
    int setupRead_ = 0;
    int remotePresent_ = 0;
    int settingsStored_ = 1;
    int noAck_ = 0;
    int paused_ = 0;
    int firmwareUpdate_ = 0;
    std::array<int, 4> version_{};
    std::array<int, 4> imageVersion_{};
    std::array<int, 4> remoteVersion_{};
    int firmwareType_ = 1;
    char serial_[15] = {};
    int optionLevel_ = 3;
    uint16_t unitPort_ = 0;
    int twinUnit_ = 0;
    UnitStatusBlock status_;
    UnitSharedStatus shared_;
    std::unique_ptr<SetupBackup> backup_;
};

} // namespace device
