// Whole runs in simulated time: the situations the real-time runs used to
// play slowly, a block of drawn seeds, and the seeds that once found a
// fault, each held against the oracle.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunOracle.h"
#include "SimulatedRun.h"

namespace simulation {
namespace {

struct Played {
    RunRecord record;
    std::vector<std::string> violations;
    std::string outcome;
};

Played Play(const RunPlan& plan) {
    Played played;
    played.record = PlaySeed(plan, nullptr);
    for (const Violation violation : Check(plan, played.record, UpdateImage())) {
        played.violations.emplace_back(ViolationName(violation));
    }
    played.outcome = std::string(OutcomeName(played.record));
    return played;
}

double SimulatedSeconds(const RunRecord& record) {
    return std::chrono::duration<double>(record.ended - record.started).count();
}

struct Situation {
    const char* name;
    std::vector<std::string> switches;
    const char* outcome;
    Pacing pacing = Pacing::Default;
    int adapterLatencyMs = 0;  // the port a USB adapter with this latency timer
};

class Situations : public testing::TestWithParam<Situation> {};

// Each ends as it must and breaks no rule.
TEST_P(Situations, EndAsTheyMust) {
    RunPlan plan = PlanWith(1, GetParam().switches);
    plan.pacing = GetParam().pacing;
    plan.adapterLatencyMs = GetParam().adapterLatencyMs;
    const Played played = Play(plan);
    EXPECT_THAT(played.violations, testing::IsEmpty());
    EXPECT_EQ(played.outcome, GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Situations,
    testing::Values(
        Situation{"clean", {"--pace"}, "success"},
        Situation{"echoing", {"--pace", "--echo", "--baud", "9600"}, "success"},
        Situation{"bursts", {"--pace", "--chunk", "16"}, "success"},
        Situation{"burstsFast", {"--pace", "--baud", "9600", "--chunk", "16"}, "success",
                  Pacing::Fast},
        Situation{"echoingBursts", {"--pace", "--echo", "--chunk", "32"}, "success"},
        Situation{"late", {"--pace", "--delay", "80"}, "success"},
        Situation{"late30", {"--pace", "--baud", "9600", "--delay", "30"}, "success"},
        // Each write and read-back waits for its reply, 2 s late.
        Situation{"lateLoader", {"--pace", "--baud", "9600", "--loader-delay", "2000"}, "success"},
        Situation{"lateStatus", {"--pace", "--status-delay", "400", "--lose-switch-back", "3"},
                  "success"},
        Situation{"doubled", {"--pace", "--baud", "9600", "--duplicate", "1"}, "success"},
        Situation{"randomEcho", {"--pace", "--baud", "9600", "--boot-echo", "random"}, "success"},
        Situation{"switchBackLostOnce", {"--pace", "--lose-switch-back", "1"}, "success"},
        // Every status repeated until its reply, 823 ms late: the copies come
        // after the switch back and its settle, and must not be taken for the
        // program that runs then (once one was: a switch on its word put the
        // instrument back into its bootloader, and the run said success).
        // Information and loader replies are as late; the identify reply is
        // prompt, as one 823 ms late is heard only a pass later, just after
        // the switch from the rate before, and may be that rate's.
        Situation{"statusCopiesOutliveTheSwitchBack",
                  {"--pace", "--baud", "38400", "--status-delay", "823", "--info-delay", "823",
                   "--loader-delay", "823", "--lose-switch-back", "7", "--seed", "8346"},
                  "success"},
        // An echoing adapter returns our requests at once while the
        // information replies come a second late: the echoes are passed
        // over, a later firmware is read and kept.
        Situation{"echoingSlowInformation",
                  {"--pace", "--baud", "115200", "--firmware-date", "later", "--echo",
                   "--info-delay", "1000"},
                  "refused, later"},
        // Information answered as late as the status detour lasts, or
        // several detours late: the answer comes while the status is asked,
        // and the instrument is no silent one.
        Situation{"informationAsLateAsTheDetour",
                  {"--pace", "--baud", "9600", "--info-delay", "500"}, "success"},
        Situation{"informationLateByDetours",
                  {"--pace", "--baud", "9600", "--info-delay", "2500"}, "success"},
        // Status replies as late as the wait at each rate while entering:
        // the port moved on just before each came. Each turn through the
        // rates waits longer, until one outlasts the lateness.
        Situation{"statusAsLateAsTheWaitAtEachRate",
                  {"--pace", "--baud", "9600", "--status-delay", "500"}, "success"},
        Situation{"statusLateByTwoWaits",
                  {"--pace", "--baud", "38400", "--status-delay", "1000"}, "success"},
        // Status replies 3 s late while entering: the bootloader is asked
        // at its rate for as long as the main program took to answer (once
        // the main program's late copies at its own rate held the question
        // back and turned the port away: "cannot enter", the instrument
        // left in its bootloader).
        Situation{"statusLateByMoreThanHalfTheWatchdog",
                  {"--pace", "--baud", "9600", "--status-delay", "3000"}, "success"},
        // Both programs at 38400 baud, status replies 3 s late: the
        // switch's acknowledgement comes behind the late statuses, after the
        // switch was given up, and the status asked instead is held until
        // their copies can no longer come (once that hold spent the
        // watchdog: "cannot enter", the instrument left in its bootloader).
        Situation{"statusLateWhereBothProgramsShareTheRate",
                  {"--pace", "--baud", "38400", "--status-delay", "3000"}, "success"},
        // Found in its bootloader, status replies 600 ms late: each rate is
        // asked for longer than that while leaving (once six rates of 500 ms
        // outlasted the watchdog: "cannot leave" while the image ran).
        Situation{"residentInItsBootloaderWithLateStatus",
                  {"--pace", "--start-in-bootloader", "--status-delay", "600"}, "success"},
        // The same with the main program at the last rate asked, 115200:
        // six rates each asked 900 ms outlasted the watchdog, so the leave
        // gave up before it reached the main program's rate.
        Situation{"residentInItsBootloaderAtTheLastRateWithLateStatus",
                  {"--pace", "--baud", "115200", "--start-in-bootloader", "--status-delay", "400"},
                  "success"},
        // Found in its bootloader, the main program at 57600 starting 3.8 s
        // after the switch back, just after its rate was asked: the leave
        // gave up within the watchdog's time, before the next turn reached
        // 57600 ("cannot leave" while the image ran; found by seed 593).
        Situation{"residentInItsBootloaderWithAMainProgramSlowToStart",
                  {"--pace", "--baud", "57600", "--start-in-bootloader", "--main-start", "3800"},
                  "success"},
        // A switch acknowledgement dropped behind the late status replies
        // it followed, and a bootloader that starts 4.1 s after the switch:
        // the status was asked at 38400 and 19200 in turn and the link given
        // up within the watchdog's time, while the bootloader ran ("cannot
        // enter"; found by seed 6249).
        Situation{"aLostAcknowledgementAndABootloaderSlowToStart",
                  {"--pace", "--baud", "19200", "--status-delay", "343", "--boot-start", "4111"},
                  "success"},
        Situation{"eightSwitchesLostIn", {"--pace", "--baud", "115200", "--lose-switch-in", "8"},
                  "success"},
        Situation{"residentInItsBootloader", {"--pace", "--start-in-bootloader"}, "success"},
        // The search asks each rate for 150 ms: a reply later than that
        // comes while another rate is asked, and is not heard there.
        Situation{"tooLateForTheSearch", {"--pace", "--delay", "700"}, "not found"},
        // An adapter holds what it heard at one rate past the switch to the
        // next, where a reply must not be credited (once it was, and OK,
        // pressed at once, started the update where nothing answers: "no
        // link"). Its first reply at 4800 comes only after the first pass's
        // two requests there; the second pass hears 4800 in time.
        Situation{"adapterHoldsTheFirstReplyPastTheSwitch",
                  {"--pace", "--baud", "4800", "--delay", "50"}, "success", Pacing::Default, 40},
        // Every reply at 9600 reaches the program only once the search asks
        // 19200: it may be either rate's, and no rate is credited.
        Situation{"adapterHoldsEveryReplyPastTheSwitch",
                  {"--pace", "--baud", "9600", "--delay", "125"}, "not found", Pacing::Default, 30},
        Situation{"adapterAtTheLastRate", {"--pace", "--baud", "115200"}, "success",
                  Pacing::Default, 40},
        Situation{"slowAtALaterRate", {"--pace", "--baud", "19200", "--delay", "120"}, "success"},
        Situation{"zeroEcho", {"--pace", "--boot-echo", "zero"}, "success"},
        Situation{"lostSwitches", {"--pace", "--lose-switch-in", "3", "--lose-switch-back", "3"},
                  "success"},
        Situation{"same", {"--pace", "--firmware-date", "same"}, "success"},
        Situation{"later", {"--pace", "--firmware-date", "later"}, "refused, later"},
        Situation{"foreign", {"--pace", "--device-type", "5"}, "not found"},
        Situation{"silent", {"--pace", "--silent-after", "300"}, "no link"},
        Situation{"neverLeaves", {"--pace", "--never-leave"}, "cannot leave"}),
    [](const testing::TestParamInfo<Situation>& tested) { return std::string(tested.param.name); });

// The clean line's update keeps one frame per 50 ms, from the start to the
// outcome in under 37.5 s, also where each write lasts as long as its frame
// takes on the wire (a UART fed as the bytes leave; a pseudo-terminal takes
// a write at once); the fast pace needs about two thirds of that.
TEST(SimulatedRun, CleanUpdateKeepsItsPaceWhileEachWriteTakesItsWireTime) {
    for (const char* rate : {"9600", "38400"}) {
        const Played played = Play(PlanWith(1, {"--pace", "--baud", rate}));
        ASSERT_EQ(played.outcome, "success");
        EXPECT_EQ(played.record.requestsRepeated, 0U) << rate;
        EXPECT_GT(SimulatedSeconds(played.record), 35.0);
        EXPECT_LT(SimulatedSeconds(played.record), 37.5) << rate;
    }
    RunPlan fast = PlanWith(1, {"--pace"});
    fast.pacing = Pacing::Fast;
    const Played played = Play(fast);
    ASSERT_EQ(played.outcome, "success");
    EXPECT_EQ(played.record.requestsRepeated, 0U) << "a clean line gives no cause to go slower";
    EXPECT_LT(SimulatedSeconds(played.record), 26.0);
}

// Writes that an adapter or a busy PC holds before their first byte leaves,
// on a line that returns every byte, behind an adapter's bursts or not: our
// own frames come back late and are still passed over, and a write held
// past its limit is a send lost on the way, not a line lost.
TEST(SimulatedRun, HeldWritesOnAnEchoingLineStillUpdate) {
    for (const int heldMs : {15, 30, 120, 240, 300}) {
        for (const char* bootEcho : {"addr", "zero"}) {
          for (const int latencyMs : {0, 38}) {
            RunPlan plan = PlanWith(1, {"--pace", "--echo", "--baud", "9600", "--boot-echo", bootEcho});
            plan.writeLatencyMs = heldMs;
            plan.adapterLatencyMs = latencyMs;
            const Played played = Play(plan);
            EXPECT_THAT(played.violations, testing::IsEmpty()) << heldMs << " " << bootEcho << " " << latencyMs;
            // Held past the limit at every rate, not even the search is heard.
            EXPECT_EQ(played.outcome, heldMs < 250 ? "success" : "not found") << heldMs << " " << bootEcho << " " << latencyMs;
          }
        }
    }
}

// Wine's driver cancels the event wait that a new mask ends; the listener
// took that for a lost line and ended, and the update after the search,
// which hears replies only through it, heard none and ended "no link".
TEST(SimulatedRun, ADriverThatCancelsTheEventWaitOnANewMaskStillUpdates) {
    for (const char* rate : {"9600", "57600"}) {
        RunPlan plan = PlanWith(1, {"--pace", "--baud", rate});
        plan.maskChangeAbortsWait = true;
        const Played played = Play(plan);
        EXPECT_THAT(played.violations, testing::IsEmpty()) << rate;
        EXPECT_EQ(played.outcome, "success") << rate;
    }
}

// Information replies late up to the watchdog: the update either succeeds
// or gives up no sooner than the watchdog would on a silent line.
TEST(SimulatedRun, LateInformationFailsNoSoonerThanTheWatchdog) {
    for (const char* lateMs : {"600", "1500", "3000", "4900"}) {
        const RunPlan plan = PlanWith(1, {"--pace", "--info-delay", lateMs});
        ASSERT_TRUE(LateWithinTheWatchdog(plan)) << lateMs;
        const Played played = Play(plan);
        EXPECT_THAT(played.violations, testing::IsEmpty()) << lateMs;
        ASSERT_TRUE(played.record.outcome && played.record.updateStarted) << lateMs;
        if (played.outcome != "success") {
            EXPECT_EQ(played.outcome, "no link") << lateMs;
            EXPECT_GE(played.record.outcome->at - *played.record.updateStarted,
                      std::chrono::milliseconds(5'000))
                << lateMs;
        }
    }
}

// Status and loader replies late up to the watchdog, as information ones:
// the update either succeeds or ends true to the instrument, no sooner
// than the watchdog would.
TEST(SimulatedRun, LateStatusAndLoaderRepliesBreakNoRule) {
    for (const char* kind : {"--status-delay", "--loader-delay"}) {
        for (const char* lateMs : {"1500", "3000"}) {
            const RunPlan plan = PlanWith(1, {"--pace", "--baud", "9600", kind, lateMs});
            ASSERT_TRUE(LateWithinTheWatchdog(plan)) << kind << " " << lateMs;
            EXPECT_THAT(Play(plan).violations, testing::IsEmpty()) << kind << " " << lateMs;
        }
    }
}

// Seeds that once broke a rule, each with what it did then.
TEST(SimulatedRun, SeedsThatOnceFoundAFaultBreakNoRule) {
    // 1: an identify reply 513 ms late arrived after the search had moved to
    //    another rate and was taken there (the simulated port judged the
    //    rate when the reply was sent, not when it arrived): "no link".
    // 23: an echoing adapter with a 32 ms latency timer returned our status
    //    request later than the echo window, so it was taken for a reply and
    //    the bootloader's answer behind it dropped: "cannot enter", the
    //    instrument left in its bootloader.
    // 216: 59 bytes an adapter kept from before the port opened, one of
    //    them the start of an old identify reply, held the instrument's
    //    reply at 4800 past the switch to 9600, where the frame they made
    //    together was credited: "no link" at 9600.
    // 2918: every write held 240 ms and stuck bits through five passes: a
    //    run that took its time but went on was cut at a bound that did not
    //    count the held writes ("unbounded").
    // 1703: a bootloader answering 4.9 s late; each next request was held
    //    until the copies of the last one's reply could no longer come, and
    //    that hold counted towards the watchdog: "no link" mid-pass, the
    //    instrument left in its bootloader.
    // 98929: eight switches back lost and a line that loses bytes: leaving
    //    sent its nine switches back, the line took the ninth, and the oracle
    //    called the "cannot leave" that followed a bootloader left running
    //    while the way back was open.
    // 6249: a switch acknowledgement lost and a bootloader 4.1 s slow to
    //    start: "cannot enter", the instrument left in its bootloader.
    // 4828, 14762: writes held 238 and 236 ms, 16 and 14 switches lost on
    //    the way in, a bootloader that does not echo the address: one reply
    //    per lost switch was passed over as a possible late copy, each
    //    repeat 375 ms apart, until the watchdog: "no link".
    // 11842: writes held 252 ms, cut at the limit: the simulated port's
    //    cancel ended the listener's wait, a line lost at the first held
    //    write ("cannot enter" at once).
    // 99: three of our identify requests, returned by an echoing line to
    //    the port's last user, reached the search through an adapter's 19 ms
    //    latency timer before its first send, and were taken for another
    //    device's: a success, but a search that gave up would have named
    //    another device ("foreign heard").
    for (const std::uint64_t seed :
         {1U, 23U, 99U, 216U, 1703U, 2918U, 4828U, 6249U, 11842U, 14762U, 98929U}) {
        const RunPlan plan = DrawPlan(seed);
        EXPECT_THAT(Play(plan).violations, testing::IsEmpty()) << Describe(plan);
    }
}

// The same seed plays the same run.
TEST(SimulatedRun, ASeedPlaysAgainTheSame) {
    const RunPlan plan = DrawPlan(4242);
    const Played first = Play(plan);
    const Played second = Play(plan);
    EXPECT_EQ(first.outcome, second.outcome);
    EXPECT_EQ(first.record.framesSent, second.record.framesSent);
    EXPECT_EQ(first.record.ended - first.record.started, second.record.ended - second.record.started);
}

// A block of drawn seeds, small enough for the unit tests; the test command
// plays a hundred thousand through scripts/simulate-updates.sh.
TEST(SimulatedRun, DrawnSeedsBreakNoRule) {
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        const RunPlan plan = DrawPlan(seed);
        const Played played = Play(plan);
        EXPECT_THAT(played.violations, testing::IsEmpty()) << Describe(plan);
    }
}

}  // namespace
}  // namespace simulation
