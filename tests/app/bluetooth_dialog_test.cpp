// The Bluetooth dialog while BlueZ is asked and a meter is paged: the window
// keeps turning, the dialog says what it waits for, and giving up (Cancel,
// closing the dialog) never waits for the connect nor leaves its stream open.
// BlueZ is faked on a private bus (python3-dbusmock); the connects are held by
// the test (tests/common/held_connector.h).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "app/dialogs/bluetooth_dialog.h"
#include "link/bluez/paired_meters.h"
#include "tests/app/app_fixture.h"
#include "tests/common/fake_bluez.h"
#include "tests/common/held_connector.h"
#include "tests/common/socket_bridge.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {
namespace {

using apptest::waitFor;

constexpr const char* kMeterAddress = "00:11:22:33:44:55";

BluetoothDialog* openBluetoothDialog(MainWindow& win) {
    win.runCommand(CMD_BLUETOOTH);
    BluetoothDialog* found = nullptr;
    waitFor([&] {
        for (BluetoothDialog* d : win.findChildren<BluetoothDialog*>())
            if (d->isVisible())
                found = d;
        return found != nullptr;
    });
    return found;
}

// Counts the turns of the window's event loop.
struct Ticker {
    Ticker() {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start();
    }
    bool turns() {
        const int before = ticks;
        return waitFor([&] { return ticks >= before + 3; }, 5000);
    }
    QTimer timer;
    int ticks = 0;
};

// A window whose stored port is none, so only the dialog links.
struct BluetoothWindow : apptest::LinkedWindow {
    BluetoothWindow() {
        dir.writeFile(QStringLiteral("lumetra.ini"),
                      QStringLiteral("[ScanComPort]\nPortName=/nonexistent/tty\n"));
        link.setMeterConnector(held.connector());
    }
    testbluez::HeldConnector held;
};

TEST(BluetoothDialogWork, AskingAndConnectingLeaveTheWindowTurning) {
    testbluez::FakeBluez bluez(testbluez::scenario(
        R"({"name": "hci0"})",
        {testbluez::device("hci0", kMeterAddress, "TR-380", true, gloss::bluetooth::kSerialPortProfile)}));
    ASSERT_FALSE(bluez.address().empty()) << "the fake BlueZ did not start";
    BluetoothWindow w;
    // BlueZ answers when the test says so (at most 20 s: a hang becomes a failure).
    std::promise<void> answer;
    w.link.setPairedMeterFinder([address = bluez.address(), answered = answer.get_future().share()] {
        answered.wait_for(std::chrono::seconds(20));
        return gloss::bluetooth::findPairedMeters(address);
    });
    std::unique_ptr<testbridge::SocketBridge> bridge;
    w.held.stream = [&](const std::string&) {
        bridge = std::make_unique<testbridge::SocketBridge>(w.sim.sim->slavePath());
        return bridge->takeLinkEnd();
    };
    MainWindow& win = *w.window;
    Ticker ticker;
    win.startUp();
    BluetoothDialog* bt = openBluetoothDialog(win);
    ASSERT_NE(bt, nullptr);

    // Until BlueZ answers the list says it is looking, and nothing can be chosen.
    ASSERT_EQ(bt->candidateList()->count(), 1);
    EXPECT_EQ(bt->candidateList()->item(0)->text(), uiText(text::kBluetoothSearching));
    EXPECT_FALSE(bt->candidateList()->item(0)->flags().testFlag(Qt::ItemIsSelectable));
    EXPECT_FALSE(bt->detectButton()->isEnabled());
    EXPECT_TRUE(ticker.turns());
    answer.set_value();
    ASSERT_TRUE(waitFor([&] { return bt->detectButton()->isEnabled(); }));
    ASSERT_EQ(bt->candidateList()->count(), 1);
    EXPECT_EQ(bt->candidateList()->item(0)->text(), QStringLiteral("TR-380  (%1)").arg(kMeterAddress));
    EXPECT_FALSE(bt->adapterText()->isVisible());

    // Paging the meter: the dialog says so and waits; the window turns.
    bt->candidateList()->setCurrentRow(0);
    bt->detectButton()->click();
    ASSERT_TRUE(w.held.waitForCalls(1));
    EXPECT_NE(w.held.thread(), std::this_thread::get_id());
    EXPECT_TRUE(ticker.turns());
    EXPECT_EQ(
        bt->progressText()->text(),
        uiText(text::kBluetoothConnecting).replace(QStringLiteral("<%title%>"), QStringLiteral("TR-380")));
    EXPECT_TRUE(bt->progressText()->isVisible());
    EXPECT_FALSE(bt->detectButton()->isEnabled());
    EXPECT_FALSE(bt->candidateList()->isEnabled());
    EXPECT_TRUE(bt->cancelButton()->isVisible());
    EXPECT_TRUE(w.messages.texts.isEmpty());

    w.held.release();
    ASSERT_TRUE(waitFor([&] { return !w.messages.texts.isEmpty(); }));
    EXPECT_EQ(w.messages.last(), uiText(text::kBluetoothFound));
    ASSERT_TRUE(w.waitIdentified());
    EXPECT_EQ(win.linkKind(), 2);
}

// Giving up while the meter is paged, by Cancel or by closing the dialog:
// nothing waits for the connect, it is told to stop, nothing is linked or
// said, and the stream it still opens afterwards is closed unused.
TEST(BluetoothDialogWork, GivingUpAPendingConnect) {
    for (const bool closeDialog : {false, true}) {
        SCOPED_TRACE(closeDialog ? "dialog closed" : "Cancel");
        BluetoothWindow w;
        w.link.setPairedMeterFinder([] {
            return gloss::bluetooth::PairedMeters{gloss::bluetooth::AdapterState::Ready,
                                                  {{"TR-380", kMeterAddress}}};
        });
        MainWindow& win = *w.window;
        win.startUp();
        QPointer<BluetoothDialog> bt = openBluetoothDialog(win);
        ASSERT_FALSE(bt.isNull());
        ASSERT_TRUE(waitFor([&] { return bt->detectButton()->isEnabled(); }));
        bt->candidateList()->setCurrentRow(0);
        bt->detectButton()->click();
        ASSERT_TRUE(w.held.waitForCalls(1));

        QElapsedTimer clock;
        clock.start();
        if (closeDialog)
            bt->close();
        else
            bt->cancelButton()->click();
        EXPECT_LT(clock.elapsed(), 1000) << "nothing waits for the connect";
        ASSERT_TRUE(waitFor([&] { return w.held.cancelled(); })) << "the connect is told to stop";
        if (closeDialog) {
            ASSERT_TRUE(waitFor([&] { return bt.isNull(); })) << "the dialog is deleted at once";
        } else {
            EXPECT_TRUE(bt->isVisible());
            EXPECT_TRUE(bt->detectButton()->isEnabled()) << "another meter may be chosen";
            EXPECT_TRUE(bt->candidateList()->isEnabled());
            EXPECT_FALSE(bt->cancelButton()->isVisible());
            EXPECT_FALSE(bt->progressText()->isVisible());
        }
        w.held.release();
        ASSERT_TRUE(waitFor([&] { return w.held.streamsHandedOut() == 1 && w.held.streamsClosedUnused(); }));
        EXPECT_FALSE(w.link.isPortOpen());
        EXPECT_TRUE(w.messages.texts.isEmpty()) << w.messages.last().toStdString();
        if (!closeDialog)
            bt->close();
    }
}

}  // namespace
}  // namespace lumetra
