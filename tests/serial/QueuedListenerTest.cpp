// The listener in a simulated world: no thread, its steps as events of the
// world's system lane, on a port of that world.
#include <gtest/gtest.h>

#include <vector>

#include "LinkFrame.h"
#include "SerialWnd.h"
#include "SimulatedClock.h"
#include "winapi_seams.h"
#include "winapi_simulated_port.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Line rate for Configure in SetUp; every wire time in these tests is derived from it.
constexpr DWORD kRate = 38400;
// Ten bit times per byte, since SetUp configures 8 data bits, no parity and one stop bit plus the
// start bit: 10'000'000'000 / 38400 gives 260416 ns after integer division, so 70 bytes take about
// 18.2 ms, well inside the 50 ms that test runs.
constexpr nanoseconds kByteTime{10 * 1'000'000'000LL / kRate};
constexpr UINT kOwnMessage = 0x8123;

// One notification as the owner window saw it: its wParam and the simulated time it was posted.
struct Posted {
    WPARAM wParam;
    MonotonicTime at;
};

// Never answers, only keeps each byte the port writes with its arrival time, so a test can check
// what went out on the wire and when.
class SilentFarEnd : public SimulatedFarEnd {
public:
    void Receive(std::span<const TimedByte> bytes, DWORD) override {
        received.insert(received.end(), bytes.begin(), bytes.end());
    }
    std::vector<TimedByte> received;
};

// Exposes the listener's event so a test can signal it by hand while the wait is still pending.
class TestPort : public CSerialWnd {
public:
    HANDLE WaitEvent() const { return waitEvent; }
};

class QueuedListenerTest : public ::testing::Test {
protected:
    // The world is installed before the port is registered and opened, so Open finds a
    // SimulatedClock and queues its listener on the system lane instead of creating a thread.
    void SetUp() override {
        ResetSeams();
        world.Install();
        line = &RegisterSimulatedPort("COM5", farEnd, faults);
        owner = CreateWindowHandle([this](UINT message, WPARAM wParam, LPARAM) {
            if (message == kOwnMessage) {
                posted.push_back({wParam, world.Now()});
            }
        });
        ASSERT_EQ(port.Open("\\\\.\\COM5", owner, kOwnMessage, 0, 0, 0), 0);
        ASSERT_EQ(port.Configure(kRate, 8, NOPARITY, ONESTOPBIT), 0);
    }
    // The port is closed before its window and its registration go, so no queued wake-up or post
    // can reach either once they are gone.
    void TearDown() override {
        port.Close();
        DestroyWindowHandle(owner);
        UnregisterSimulatedPort("COM5");
    }

    // Byte i carries the value i and arrives at start plus (i + 1) byte times; with count 3 that
    // is 1, 2 and 3 byte times after start.
    void SendFromFarEnd(std::size_t count, MonotonicTime start) {
        std::vector<TimedByte> bytes;
        for (std::size_t i = 0; i < count; ++i) {
            bytes.push_back({static_cast<BYTE>(i), start + kByteTime * static_cast<long>(i + 1)});
        }
        line->Send(bytes);
    }
    // The predicate never holds, so the system lane runs until the simulated clock reaches
    // `until`.
    void RunFor(milliseconds span) {
        const MonotonicTime until = world.Now() + span;
        world.RunSystemUntil([] { return false; }, &until);
    }

    // Declared before `port`, so `port` is destroyed first and its destructor still finds the
    // world in place.
    SimulatedClock world{3};
    SimulatedPortFaults faults;
    SilentFarEnd farEnd;
    SimulatedLine* line = nullptr;
    HWND owner = nullptr;
    TestPort port;
    std::vector<Posted> posted;
};

TEST_F(QueuedListenerTest, ArrivingBytesNotifyTheOwnerWithoutAThread) {
    EXPECT_EQ(CallCount(SeamCall::CreateThread), 0);
    const MonotonicTime start = world.Now();
    SendFromFarEnd(70, start);
    RunFor(milliseconds(50));
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(NotifiedEvents(posted.front().wParam), static_cast<DWORD>(EV_RXCHAR));
    // The first byte lands one byte time after start, so no notification may come earlier.
    EXPECT_GE(posted.front().at, start + kByteTime) << "never before the first byte is in";
    // Told as the bytes come in, in FIFO-sized pieces, not once per byte.
    EXPECT_GT(posted.size(), 1U);
    EXPECT_LT(posted.size(), 10U);
    // The last byte lands at 70 byte times, and its notification must not come later.
    EXPECT_LE(posted.back().at, start + kByteTime * 70);
    BYTE buffer[80];
    DWORD got = 0;
    EXPECT_EQ(port.ReadArrived(buffer, sizeof buffer, &got), 0);
    EXPECT_EQ(got, 70U);
}

TEST_F(QueuedListenerTest, AnEventSignalledWhileTheWaitIsPendingIsNoLostLine) {
    // Signalled with no bytes on the line, the wait still reads pending; the listener must neither
    // post anything nor treat this as a lost line.
    SetEvent(port.WaitEvent());
    RunFor(milliseconds(10));
    EXPECT_TRUE(posted.empty());
    SendFromFarEnd(3, world.Now());
    RunFor(milliseconds(10));
    ASSERT_EQ(posted.size(), 1U);
    EXPECT_EQ(NotifiedEvents(posted.front().wParam), static_cast<DWORD>(EV_RXCHAR));
}

TEST_F(QueuedListenerTest, APulledCableIsToldOnceAndTheListenerEnds) {
    line->Pull();
    RunFor(milliseconds(10));
    ASSERT_EQ(posted.size(), 1U);
    EXPECT_EQ(NotifiedEvents(posted.front().wParam), kLineLostEvent);
    // An empty system lane means the listener did not arm itself again after the lost line.
    EXPECT_EQ(world.Queued(SimulatedClock::Lane::System), 0U);
}

// A driver that cancels the pending wait when the mask is rewritten, as
// Wine's does, where the documented one completes it with no events.
class CancellingDriverTest : public QueuedListenerTest {
protected:
    // The fault is set before the base SetUp, so the port carries it from the moment it is
    // registered and opened.
    void SetUp() override {
        faults.maskChangeAbortsWait = true;
        QueuedListenerTest::SetUp();
    }
};

TEST_F(CancellingDriverTest, AWaitCancelledByANewMaskIsArmedAgain) {
    // As the search sets its own mask after the open, with the wait armed.
    ASSERT_EQ(port.SetEventMask(EV_RXCHAR | EV_ERR), 0);
    RunFor(milliseconds(10));
    EXPECT_TRUE(posted.empty()) << "no lost line";
    SendFromFarEnd(3, world.Now());
    RunFor(milliseconds(10));
    ASSERT_EQ(posted.size(), 1U);
    EXPECT_EQ(NotifiedEvents(posted.front().wParam), static_cast<DWORD>(EV_RXCHAR));
}

// Eight cancelled waits in a row stay within the bound; the ninth cancellation is reported once as
// a lost line, and nothing remains queued afterwards.
TEST_F(CancellingDriverTest, ADriverCancellingEveryWaitEndsAsALostLine) {
    // The bound of waits cancelled in a row: none of these is a lost line,
    // the next one is, and it is told once.
    for (int rewrite = 0; rewrite < 8; ++rewrite) {
        ASSERT_EQ(port.SetEventMask(EV_RXCHAR), 0);
        RunFor(milliseconds(1));
    }
    EXPECT_TRUE(posted.empty());
    ASSERT_EQ(port.SetEventMask(EV_RXCHAR), 0);
    RunFor(milliseconds(10));
    ASSERT_EQ(posted.size(), 1U);
    EXPECT_EQ(NotifiedEvents(posted.front().wParam), kLineLostEvent);
    EXPECT_EQ(world.Queued(SimulatedClock::Lane::System), 0U);
}

TEST_F(CancellingDriverTest, AnEventBetweenCancelledWaitsStartsTheCountAgain) {
    // Each round cancels six waits, under the bound of eight, and then delivers one byte; that
    // event clears the count, so eighteen cancellations in total give three notifications and no
    // lost line.
    for (int round = 0; round < 3; ++round) {
        for (int rewrite = 0; rewrite < 6; ++rewrite) {
            ASSERT_EQ(port.SetEventMask(EV_RXCHAR), 0);
            RunFor(milliseconds(1));
        }
        SendFromFarEnd(1, world.Now());
        RunFor(milliseconds(5));
    }
    ASSERT_EQ(posted.size(), 3U);
    for (const Posted& each : posted) {
        EXPECT_EQ(NotifiedEvents(each.wParam), static_cast<DWORD>(EV_RXCHAR));
    }
}

TEST_F(QueuedListenerTest, CloseIsImmediateAndLeavesNothingQueued) {
    // The 30 bytes are still arriving when Close runs; neither they nor the listener may post
    // anything afterwards.
    SendFromFarEnd(30, world.Now());
    const MonotonicTime before = world.Now();
    EXPECT_EQ(port.Close(), 0);
    EXPECT_EQ(world.Now(), before) << "no waiting in simulated time either";
    EXPECT_EQ(world.Queued(SimulatedClock::Lane::System), 0U);
    RunFor(milliseconds(10));
    EXPECT_TRUE(posted.empty());
}

TEST_F(QueuedListenerTest, SendFrameTakesTheFramesWireTime) {
    // The array has room for the largest payload plus the overhead, so SendFrame can append its
    // CRC bytes behind the first three bytes.
    std::uint8_t frame[kFrameOverhead + kMaxPayloadLength] = {0xFE, 0x46, 0x00};
    const MonotonicTime start = world.Now();
    EXPECT_EQ(port.SendFrame(frame), 0);
    ASSERT_EQ(farEnd.received.size(), static_cast<std::size_t>(kFrameOverhead));
    // SendFrame returns exactly when the last of the frame's bytes has left the line.
    EXPECT_EQ(world.Now(), start + kByteTime * kFrameOverhead);
    EXPECT_EQ(farEnd.received.back().at, world.Now());
}

}  // namespace
