/*
 * Turns a link status into a sentence to show the user. Several codes share one text, so the exact
 * cause cannot be told from it and has to be taken from the number. The texts are literals: they
 * stay valid while the program runs and must not be freed.
 */
#include "device/link_status.h"

namespace device {

const char* LinkStatusText(int status) {
    switch (status) {
    case Ok:
        return "Done.";
    case ChecksumError:
        return "The unit's answer arrived damaged.";
    case McuErrorAck:
    case DspErrorAck:
    case AsyncErrorAck:
        return "The unit refused the command.";
    case AckTimeout:
        return "The unit did not confirm the command in time.";
    case AckOverload:
        return "The unit is busy; try again.";
    // Transact reports a reply that stayed damaged or broke off as UnknownReply, so its callers
    // get this text for those cases too.
    case UnknownReply:
    case WrongLength:
    case WrongSendAddress:
    case WrongReceiveAddress:
    case InvalidMessage:
    case PacketIndexError:
    case NoData:
    case WifiCheckError:
        return "The unit gave no valid answer.";
    case DspUnknownError:
    case McuUnknownError:
        return "The unit reported an unknown error.";
    case UnitNotConnected:
        return "No unit found: check that it is powered and its USB cable is plugged in.";
    case NoPermission:
        return "The unit is attached, but this user may not open it: install the udev rule (see the "
               "README) and plug the unit in again.";
    case UnitNotFound:
        return "No unit found on the wireless network.";
    case LinkNotOpen:
    case NotConnected:
        return "Not connected to the unit.";
    case InterruptedByUser:
        return "Stopped.";
    case Paused:
        return "The connection to the unit is paused.";
    case TransferAborted:
        return "The transfer was broken off.";
    case FirmwareTooOld:
        return "The unit's firmware is too old for this.";
    case Timeout:
        return "The unit did not answer in time.";
    // Also catches numbers without a case of their own, so the result is never null.
    default:
        return "The command to the unit failed.";
    }
}

} // namespace device
