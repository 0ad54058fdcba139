/*
 * Drives one update or verify run on one port from the command line. The constructor fixes purpose
 * and pacing from the command. Run opens a session log and runs the sequence with session events
 * fanned out to both a RunFacts and the log, then gathers what the run decided and concludes with
 * an outcome and exit code. During the sequence, LoadImage supplies the image, and RunModal
 * configures each dialog before DoModal and collects what it leaves into m_end. ResultLine,
 * ResultJson and Row read m_outcome, m_exitCode and m_decided, so they report a finished run only
 * after Run returns.
 */
#include "PortUpdate.h"

#include "CliLanguage.h"
#include "CliSession.h"
#include "ConsoleReport.h"
#include "DialogResults.h"
#include "FirmwareImage.h"
#include "IdentityJson.h"
#include "ImageFile.h"
#include "LogFiles.h"
#include "MonotonicClock.h"
#include "PortNaming.h"
#include "PortOpenFailure.h"
#include "PortOpenOutcome.h"
#include "ResultSchema.h"
#include "SessionEvents.h"
#include "SessionEventsFanOut.h"
#include "SessionLog.h"
#include "UpdateDlg.h"
#include "UserFolders.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

PortUpdate::PortUpdate(const CliCommand& command, PortArgument port, ConsoleReport& report)
    : m_command(command), m_port(std::move(port)), m_report(report) {
    // Any subcommand but Verify is treated as an update.
    m_purpose = m_command.subcommand == CliSubcommand::Verify ? PURPOSE_VERIFY : PURPOSE_UPDATE;
    // Set here as well, so a run that ends before its session (a missing port) already reports a
    // verify as writing nothing.
    m_end.nothingToWrite = m_purpose == PURPOSE_VERIFY;
    m_nPacing = m_command.fast ? Pacing::Fast : Pacing::Default;
}

void PortUpdate::Run() {
    // Number 0 means the named device has no COMn. The run ends before any log opens, so m_decided
    // stays unset and Conclude prints no exit-code note.
    if (m_port.number == 0) {
        m_detail = m_port.device + Words(": no COM port stands for this device (see ziron7-cli ports)",
                                         ": этому устройству не соответствует ни один COM-порт (см. ziron7-cli ports)");
        m_report.Problem(m_detail);
        m_end.portFailure = Outcome::PortMissing;
        Conclude(Outcome::PortMissing);
        return;
    }
    // The wall time measured from here includes setting up and finishing the log.
    const Clock::time_point start = MonotonicNow();
    RunFacts facts;
    SessionLog log(SessionLogFolder(UserDataFolder()), ThisProgram(), facts);
    log.SetPortDevice(DeviceText(m_port));
    {
        // The fan-out and its listening scope end with this block, so no event reaches facts or
        // log once Finish and the reads below begin.
        SessionEventsFanOut run{&facts, &log};
        const SessionEventsScope listening(run);
        RunSequence();
    }
    log.Finish();
    // Reads the facts only after events have stopped, and the log path as it stands after Finish.
    TakeWhatTheRunDecided(facts, log.FilePath());
    m_end.interrupted = m_report.Interrupted();
    m_end.interruptExitCode = m_report.InterruptExitCode();
    m_wallTime = MonotonicNow() - start;
    Conclude(OutcomeOf(m_end));
}

void PortUpdate::TakeWhatTheRunDecided(const RunFacts& facts, std::filesystem::path logPath) {
    m_end.decision = facts.Decision();
    m_end.conclusion = facts.Conclusion();
    // Success means at least one verification passed.
    m_end.success = facts.RunCounts().verificationPasses > 0;
    // Recomputed from the decision: an update decided as VerifySameDate writes nothing either.
    m_end.nothingToWrite = m_purpose == PURPOSE_VERIFY ||
                           m_end.decision == UpdateDecision::VerifySameDate;
    m_decided = Decided{facts.InstrumentIdentity(), facts.RunCounts(), std::move(logPath)};
}

void PortUpdate::Conclude(Outcome outcome) {
    m_outcome = outcome;
    m_exitCode = ExitCodeOf(outcome, m_end.interruptExitCode);
    // The instrument's state is told only on failure and only once an image loaded; a failed image
    // load means nothing was opened or sent.
    if (m_exitCode != kExitSuccess && m_end.imageLoaded) {
        m_report.Problem(Words("instrument: ", "прибор: ") + InstrumentStateText(m_end));
    }
    // The note needs a finished run; an empty log path leaves out the log clause.
    if (m_decided) {
        m_report.Note(Words("exit code ", "код выхода ") + std::to_string(m_exitCode) +
                      (m_decided->path.empty()
                           ? std::string()
                           : Words(", session log ", ", журнал сеанса ") + PathText(m_decided->path)));
    }
}

std::span<const std::uint8_t> PortUpdate::ImageBytes() const {
    // Reads the bytes LoadImage moved in when an image file was given, otherwise the embedded
    // firmware.
    return m_command.imageFile ? std::span<const std::uint8_t>(m_imageBytes) : EmbeddedFirmwareBytes();
}

bool PortUpdate::LoadImage(CFirmwareImage& image) {
    // Without an image file, FlasherRun's own LoadImage loads the embedded image.
    if (!m_command.imageFile) {
        m_imageReady = FlasherRun::LoadImage(image);
        return m_imageReady;
    }
    ImageFile file = ReadImageFile(*m_command.imageFile);
    if (!file.error.empty()) {
        // Nothing has been opened or sent: the instrument is untouched.
        m_detail = Words("image file ", "файл образа ") + *m_command.imageFile + ": " + file.error;
        m_report.Problem(m_detail);
        m_end.imageLoaded = false;
        return false;
    }
    // The session records the file name and digest only for a file that passed every check.
    CurrentSession().OnImageFile(*m_command.imageFile, file.sha256Hex);
    // The bytes stay in the member so ImageBytes and the reports can read them after the run;
    // LoadFromBytes is given that member, not the moved-from local.
    m_imageBytes = std::move(file.bytes);
    m_end.imageLoaded = image.LoadFromBytes(m_imageBytes);
    m_imageReady = m_end.imageLoaded;
    return m_end.imageLoaded;
}

int PortUpdate::RunModal(CDialog& dialog) {
    // Each dialog is tested against both types; one of neither type is only shown and its result
    // returned.
    auto* search = dynamic_cast<CPortDlg*>(&dialog);
    auto* update = dynamic_cast<CUpdateDlg*>(&dialog);
    if (search != nullptr) {
        // The dialog counts ports from zero while m_port.number counts COMn from one: COM3 becomes
        // initial index 2.
        search->m_nInitialPort = m_port.number - 1;
        search->m_bUnattended = true;
    }
    if (update != nullptr) {
        update->m_nPurpose = m_purpose;
    }
    const int result = dialog.DoModal();
    // The report is told the dialog ended before its open error or interruption is read below.
    m_report.OnDialogEnded();
    if (search != nullptr) {
        // The port counts as opened exactly when the report holds no open error.
        m_portOpened = !m_report.PortOpenError().has_value();
        m_end.found = result == IDOK;
        m_end.heard = search->Heard();
        // An interrupted search gets no not-found detail.
        if (!m_end.found && !m_report.Interrupted()) {
            const Outcome outcome = NotFound(m_end.heard);
            // With an open error the detail describes that failure but is not printed here, and no
            // line conclusion is logged since the port never opened.
            if (const std::optional<LONG> error = m_report.PortOpenError()) {
                m_end.portFailure = outcome;
                m_detail = DescribePortOpenFailure(PortName(m_port.number), *error);
            } else {
                m_detail = NotFoundText(m_port, outcome);
                m_report.Problem(m_detail);
                LogLineConclusion(m_end.heard);
            }
        }
    }
    if (update != nullptr) {
        // Where the dialog left the instrument; what it decided comes with
        // the session's reports (TakeWhatTheRunDecided).
        m_end.phase = update->m_nPhase;
        m_end.foundInLoader = update->m_bFoundInLoader;
        // Records whether the pacer was still fast when the update dialog ended; PaceText reads
        // it.
        m_fastToTheEnd = update->m_pacer.IsFast();
    }
    return result;
}

Outcome PortUpdate::NotFound(CPortDlg::LineHeard heard) const {
    // An open error outranks whatever the search heard.
    if (const std::optional<LONG> error = m_report.PortOpenError()) {
        return PortOpenOutcome(*error);
    }
    return SearchOutcome(heard);
}

std::string PortUpdate::PaceText() const {
    if (m_nPacing != Pacing::Fast) {
        return "default";
    }
    // Fast pacing that the pacer had dropped by the end of the update reports as "fast, then
    // default".
    return m_fastToTheEnd ? "fast" : "fast, then default";
}

std::string PortUpdate::ResultLine() const {
    return PortLabel(m_port) + ": " + std::string(OutcomeCode(m_outcome)) + ": " +
           std::string(OutcomeText(m_outcome));
}

JsonObject PortUpdate::ResultJson() const {
    // Fields with nothing to say are written as null rather than left out, so every result carries
    // the same keys up to the run-dependent block below.
    JsonObject result = ResultHead(CommandName(m_command.subcommand), m_outcome);
    // A device that no COMn stands for has no port to name.
    if (m_port.number == 0) {
        result.Null("port");
    } else {
        result.Text("port", PortName(m_port.number));
    }
    if (m_port.device.empty()) {
        result.Null("device");
    } else {
        result.Text("device", m_port.device);
    }
    if (m_detail.empty()) {
        result.Null("detail");
    } else {
        result.Text("detail", m_detail);
    }
    result.Number("exit_code", static_cast<std::uint64_t>(m_exitCode));
    // The image object needs a loaded image, embedded or from a file.
    if (m_imageReady) {
        result.Object("image", ImageJson(ImageBytes(), m_command.imageFile ? "file" : "embedded"));
    } else {
        result.Null("image");
    }
    result.Text("decision", DecisionCode(m_end));
    // Mirrors Conclude: the instrument state is reported only for a failed run whose image loaded.
    if (m_exitCode != kExitSuccess && m_end.imageLoaded) {
        result.Text("instrument", InstrumentStateText(m_end));
    }
    // What the line told, only when the run met it: a bad image file or a
    // port that did not open gives no rate, instrument or figures to trust.
    if (m_decided && m_portOpened) {
        const RunFacts::Counts& counts = m_decided->counts;
        JsonObject figures;
        figures.Number("repeated_requests", counts.repeatedRequests);
        // Update and search checksum failures are reported as one sum.
        figures.Number("failed_checksums", counts.updateChecksumFailures + counts.searchChecksumFailures);
        figures.Number("verification_passes", counts.verificationPasses);
        figures.Number("verification_failures", counts.verificationFailures);
        result.Number("rate", m_decided->identity.rateFound);
        result.Object("identity", InstrumentJson(m_decided->identity));
        if (m_imageReady) {
            result.Object("firmware", FirmwareChangeJson(m_decided->identity, ImageBytes(), m_end));
        }
        result.Text("pace", PaceText());
        // Truncated to whole milliseconds.
        result.Number("wall_time_ms", static_cast<std::uint64_t>(
                                          std::chrono::duration_cast<std::chrono::milliseconds>(m_wallTime).count()));
        result.Object("counts", figures);
        // A log folder that cannot be written leaves the run without its log.
        if (m_decided->path.empty()) {
            result.Null("session_log");
        } else {
            result.Text("session_log", PathText(m_decided->path));
        }
    }
    return result;
}

InstrumentRow PortUpdate::Row() const {
    InstrumentRow row;
    row.port = PortLabel(m_port);
    if (m_decided) {
        // Without a decided run, the row keeps InstrumentRow's own values for serial number and
        // firmware.
        row.serialNumber = m_decided->identity.serialNumber;
        if (m_imageReady) {
            row.firmware = FirmwareChangeOf(m_decided->identity, ImageBytes(), m_end);
        }
    }
    row.outcome = m_outcome;
    row.exitCode = m_exitCode;
    row.wallTime = std::chrono::duration_cast<std::chrono::milliseconds>(m_wallTime);
    return row;
}
