#include "link/bluez/rfcomm_socket.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using gloss::bluetooth::connectRfcomm;
using gloss::bluetooth::isBluetoothAddress;

// Addresses come from BlueZ or from a user's setting: what is no address is
// refused before any socket is made.
TEST(RfcommSocket, RefusesWhatIsNoAddress) {
    struct Case {
        const char* text;
        bool address;
    };
    for (const Case& c :
         {Case{"00:11:22:33:44:55", true}, Case{"aa:BB:cc:DD:ee:FF", true}, Case{"00:11:22:33:44", false},
          Case{"00:11:22:33:44:5G", false}, Case{"00-11-22-33-44-55", false},
          Case{"00:11:22:33:44:55:", false}, Case{"/dev/rfcomm0", false}, Case{"", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isBluetoothAddress(c.text), c.address);
        if (!c.address) {
            errno = 0;
            EXPECT_EQ(connectRfcomm(c.text), -1);
            EXPECT_EQ(errno, EINVAL);
        }
    }
    errno = 0;
    EXPECT_EQ(connectRfcomm("00:11:22:33:44:55", 0), -1) << "channels are 1-30";
    EXPECT_EQ(errno, EINVAL);
}

}  // namespace
