#pragma once
// Numbers of the link's notifications. Lumetra names its signals after them;
// Nivora sends them as message numbers to its host, so they never change.
namespace gloss {

enum LinkMessage : int {
    MSG_LINK_BYTES = 0x464,
    MSG_READ_DONE = 0x52C,
    MSG_READ_PROGRESS = 0x52D,
    MSG_LINK_OPENED = 0x52E,
    MSG_LINK_CLOSED = 0x52F,
    MSG_MEASUREMENT = 0x530,
    MSG_IDENTIFICATION = 0x531,
    MSG_UPLOAD_DONE = 0x532,
    MSG_UPLOAD_ACK = 0x533,
    // 0x534 is not used.
    MSG_UPLOAD_RESTART = 0x535,
    MSG_CALIBRATION = 0x536,
    MSG_NEW_STANDARD_RESULT = 0x537,
};

enum LinkState : int { LINK_NONE = 0, LINK_USB = 1, LINK_BLUETOOTH = 2 };

}  // namespace gloss
