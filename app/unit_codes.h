#pragma once
// The codes the command dispatcher (Quenta2App::SendCommand) takes, by name: the unit's own
// commands (36..254, the number the unit knows the command by) and the program's jobs
// (0xFF00..0xFF23), each of which runs one or more unit commands. Every send names its code
// here; the dispatcher's cases read the same names.

namespace app::unit {

enum Code : int {
    // ---- unit commands ----
    WritePositionGeq = 0x24,    // memory, position; the 31-band EQ
    WriteSourceInputGeq = 0x29, // source, input
    WriteMemoryGeq = 0x2C,      // memory
    WifiSetNetwork = 0x51,      // the wifi module's settings
    WifiSetTextS = 0x53,
    WifiSetTextT = 0x54,
    WifiCommandV = 0x56,
    WifiSetFlags = 0x58, // the settings and three flags
    WifiReset = 0x59,
    WifiApply = 0x5A,
    WriteEqBand = 0x80,      // memory, position, section; the 13-section EQ
    WriteOutputGain = 0x82,  // memory, the changed channels, relative; the level
    WriteOutputDelay = 0x83, // memory, channel; the delay
    WritePositionEq = 0x84,  // memory, position; the 13-section EQ
    WriteChannelLink = 0x85, // channel, first switch; the second switch
    WriteAutoEqCurve = 0x87, // memory, curve; the curve
    WriteBlock8A = 0x8A,
    WritePositionPeq = 0x8B, // memory, position, which parts; the position
    WriteDelayTrims = 0x8C,  // memory
    WriteFlattener = 0x8D,   // flattener; its points
    WriteBlock90 = 0x90,
    ReadResponse = 0x96,        // memory, curve; into 1024 values
    ReadInputCrossovers = 0x98, // wizard flag; into the inputs
    ReadBlock9A = 0x9A,         // input, wizard flag; end and more flags, into 513 values
    ReadBlock9C = 0x9C,         // input, wizard flag; into 2048 values
    ReadFlattener = 0x9D,       // input, wizard flag; state, into the points
    ReadCrossovers12 = 0x9F,    // wizard flag; into the band limits
    WriteSensitivity = 0xA0,    // input, source; the sensitivity
    ReadSensitivity = 0xB0,     // input; into the source
    EndUpdate = 0xC0,
    BeginUpdate = 0xC1,         // mode
    WriteSourceSettings = 0xC2, // the sources, or the model's
    SelectActiveSource = 0xC3,  // source
    WriteEqEnable = 0xC6,       // memory, enable; the mode
    WriteDynamicEq = 0xC8,      // memory; the dynamic EQ
    WriteAutoAux = 0xC9,
    WriteGongSignal = 0xCA,
    WriteDelays = 0xCB,      // the source's delays
    WriteInputConfig = 0xCD, // flag
    WriteBassBoost = 0xCE,   // memory; the bell pair
    ResetMemory = 0xCF,      // memory, with its crossovers
    WriteInputTable = 0xD0,
    PollStatus = 0xD4, // kind
    ReadAutoAux = 0xD9,
    ReadGongSignal = 0xDA,
    ReadDelays = 0xDB,    // mode in and out; into the source
    StoreSettings = 0xE1, // 1: say so when stored
    SelectMemory = 0xE6,  // memory
    SelectPreset = 0xE7,  // memory, the memory to copy from
    ResetUnit = 0xEB,
    WritePowerOnHiLevel = 0xEC, // flag
    WriteMemoryTable = 0xED,    // the memory bank
    WritePowerDelay = 0xEE,     // the two delays
    WriteFlagEF = 0xEF,         // flag
    ReadPowerDelay = 0xFE,      // into the two delays

    // ---- jobs ----
    JobReadSetup = 0xFF00,            // memory (-1 all), busy flag
    JobWriteMasterLevel = 0xFF01,     // the master volume
    JobWriteSecondLevel = 0xFF02,     // the second level
    JobWriteCrossoverPair = 0xFF03,   // memory, channel, state; the FIR flag
    JobWriteOutputConfig = 0xFF04,    // wizard kind
    JobWriteSetup = 0xFF05,           // memory (-1 all), flag
    JobWriteDynamicEqSwitch = 0xFF06, // memory, switch
    JobCalcLevels = 0xFF07,
    JobCalcFlattener = 0xFF08, // three words
    JobCalcAutoSwitch = 0xFF09,
    JobCalcOff = 0xFF0A,
    JobWriteBandEnable = 0xFF0B,        // memory, position; the enable value
    JobWriteBandLink = 0xFF0C,          // memory, position; the link flag
    JobWriteBassBoostSwitch = 0xFF0D,   // memory, switch
    JobWriteMasterCurveSwitch = 0xFF0E, // memory, selector
    JobWriteMasterCurve = 0xFF0F,       // memory
    JobWriteInputSwitches = 0xFF10,     // source, input; four switches
    JobWriteInputCurves = 0xFF11,       // source, input
    JobWriteBandCurves = 0xFF12,        // memory, mode
    JobCalcDelays = 0xFF13,
    JobWriteDelayFlags = 0xFF14, // the source's delay flags
    JobCalcIdle = 0xFF15,
    JobWriteInputAllPass = 0xFF16,   // source, input; the all-pass curve
    JobClearAllPassSection = 0xFF17, // memory, channel
    JobCalcPhase = 0xFF18,
    JobWriteIirCrossover = 0xFF19,     // memory, channel, link; the crossover
    JobWriteFirCrossover = 0xFF1A,     // memory, channel, link; the crossover
    JobWriteSensitivityRange = 0xFF1B, // source; the range code
    JobWriteInputSection = 0xFF1C,     // source, input; the section
    JobWriteInputCurve = 0xFF1D,       // source, input; the curve
    JobWriteMasterSection = 0xFF1E,    // memory; the section
    JobWriteMasterCurveBands = 0xFF1F, // memory; the curve
    JobWriteAllPassSections = 0xFF20,  // memory, position, section
    JobWriteFlagE8 = 0xFF21,           // flag
    JobWriteChannelMap = 0xFF22,
    JobWritePcMode = 0xFF23, // flag
};

} // namespace app::unit
