#pragma once
// The device result codes shared by the link, the protocol, the dispatcher and the panels.
// A code not listed has no meaning of its own and is reported like GenericError.

namespace device {

enum LinkStatus : int {
    Ok = 0,
    GenericError = 1,
    ChecksumError = 2,
    McuErrorAck = 3,
    AckTimeout = 4,
    AckOverload = 5,
    UnknownReply = 6,
    WrongLength = 7,
    WrongSendAddress = 8,
    WrongReceiveAddress = 9,
    NullPointer = 10,
    InvalidMessage = 11,
    SyncFailed = 12,
    UnitNotConnected = 13,
    LinkNotOpen = 14,
    WrongData = 15,
    InterruptedByUser = 17,
    Paused = 18,
    NotConnected = 19,
    TransferAborted = 23,
    PacketIndexError = 29,
    NoData = 33,
    RestartGaveUp = 34,
    DspErrorAck = 39,
    DspUnknownError = 40,
    McuUnknownError = 41,
    AsyncErrorAck = 42,
    CountMismatch = 43,
    WifiCheckError = 44,
    UnitNotFound = 45,
    FirmwareTooOld = 46,
    // The unit is attached but this user may not open its device (Connect over USB).
    NoPermission = 47,
    Timeout = 258,
};

// The result code of a one-byte error reply of the unit, or Ok when the byte is none of them.
int ErrorByteStatus(unsigned char byte);

// What a result code tells the user, in one sentence.
const char* LinkStatusText(int status);

} // namespace device
