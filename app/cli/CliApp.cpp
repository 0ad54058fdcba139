/*
 * Runs one parsed command of the command-line updater. InitInstance sends a find to RunFind,
 * several ports or --all to RunLine, and a single port to RunUpdate. A single update runs
 * PortUpdate on this object's own report. A line of ports gives each port its own ConsoleReport
 * and PortUpdate, runs them at once on DialogThreads, and then prints one table, or one JSON line
 * per port. Find runs the port search dialog on each port, and the identify dialog as well under
 * --info, then merges the per-port outcomes into one. Results go to m_results and the exit code is
 * left in m_exitCode; while a line runs, m_line is set and Interrupt reaches each port's thread
 * through it.
 */
#include "CliApp.h"

#include <algorithm>

#include "AccessCode.h"
#include "BadUsage.h"
#include "CliLanguage.h"
#include "CliSession.h"
#include "CommandSet.h"
#include "ConsoleOperator.h"
#include "ConsoleReport.h"
#include "DeviceInfo.h"
#include "DialogResults.h"
#include "DialogThreads.h"
#include "FirmwareImage.h"
#include "FlasherRun.h"
#include "IdentityJson.h"
#include "LogFiles.h"
#include "PortNaming.h"
#include "PortOpenOutcome.h"
#include "PortUpdate.h"
#include "ProductionLine.h"
#include "ResultSchema.h"
#include "RunFacts.h"
#include "SerialCWnd.h"
#include "SerialPorts.h"
#include "SessionEvents.h"
#include "SessionEventsFanOut.h"
#include "SessionLog.h"
#include "UpdateDlg.h"
#include "UserFolders.h"

namespace {

// Builds the identity part of a find line in the run's language. A missing serial number prints as
// 0, and the month and year print as plain numbers joined by a slash.
std::string IdentityLine(const RunFacts::Identity& id) {
    return Words("type ", "тип ") + std::to_string(id.identifiedType) +
           Words(", serial number ", ", серийный номер ") + std::to_string(id.serialNumber.value_or(0)) +
           Words(", made ", ", выпуск ") + std::to_string(id.month) + "/" + std::to_string(id.year);
}

// Adds the firmware details that the identify dialog reads. FindOn uses it only when that read
// succeeded and a firmware type is known.
std::string FirmwareLine(const RunFacts::Identity& id) {
    return Words("firmware version ", "версия микропрограммы ") + std::to_string(id.firmwareVersion) +
           Words(" built ", " от ") + id.firmwareDate + " " + id.firmwareTime +
           Words(", reprogrammings ", ", число перепрошивок ") + std::to_string(id.reprogrammings);
}

// Maps a port named by its device onto its COMn; number 0 when none
// stands for it.
void Resolve(PortArgument& port) {
    if (!port.device.empty()) {
        port.number = SerialPortOfDevice(port.device).value_or(0);
    }
}

}  // namespace

// State of a multi-port run: the threads that carry each port's dialogs, and the per-port reports
// in the order of the ports. It exists only from the start of the threads until they end, so a
// non-null m_line tells Interrupt that the per-port reports are live.
struct CCliApp::Line {
    DialogThreads threads;
    std::vector<std::unique_ptr<ConsoleReport>> reports;
};

CCliApp::CCliApp(CliCommand command, ConsoleReport& report, std::FILE* results)
    : m_command(std::move(command)), m_report(report), m_results(results) {}

CCliApp::~CCliApp() = default;

// The path is chosen by subcommand and port count. A single port without --all goes to RunUpdate,
// which takes front() and so relies on the parser having required at least one --port for update
// and verify. FALSE is returned in every case; the result of the run is carried in m_exitCode.
BOOL CCliApp::InitInstance() {
    if (m_command.subcommand == CliSubcommand::Find) {
        RunFind();
    } else if (m_command.all || m_command.ports.size() > 1) {
        RunLine(m_command.ports);
    } else {
        RunUpdate(m_command.ports.front());
    }
    return FALSE;
}

void CCliApp::Interrupt(int exitCode) {
    if (m_line == nullptr) {
        m_report.Interrupt(exitCode);
        return;
    }
    // Each port's report belongs to its own thread's dialogs.
    for (std::size_t i = 0; i < m_line->reports.size(); ++i) {
        m_line->threads.Post(i, [report = m_line->reports[i].get(), exitCode] { report->Interrupt(exitCode); });
    }
}

void CCliApp::RunUpdate(const PortArgument& named) {
    PortArgument port = named;
    Resolve(port);
    RunAndSayResult(port);
}

// Runs the whole update of one port on the application's own report. It then writes either the
// JSON object or the one result line, and flushes so that the result is out before the program
// goes on.
void CCliApp::RunAndSayResult(const PortArgument& port) {
    PortUpdate run(m_command, port, m_report);
    run.Run();
    m_exitCode = run.ExitCode();
    if (m_command.json) {
        WriteJson(run.ResultJson());
    } else {
        std::fprintf(m_results, "%s\n", run.ResultLine().c_str());
        std::fflush(m_results);
    }
}

void CCliApp::RunLine(std::vector<PortArgument> ports) {
    // With --all the parser leaves ports empty, so the list becomes every port the system lists.
    // An empty list is reported as a problem, but the run still goes on with no ports.
    if (m_command.all) {
        for (const SerialPortEntry& entry : ListSerialPorts()) {
            ports.push_back({entry.number, {}});
        }
        if (ports.empty()) {
            m_report.Problem(Words("no serial port present", "последовательных портов нет"));
        }
    }
    for (PortArgument& port : ports) {
        Resolve(port);
    }
    // Resolving can turn two different spellings into one COMn, for example a COMn and a device
    // path that stands for the same n; the parser's textual check cannot catch this. Ports that
    // resolved to 0 are not compared. The first clash found ends the run with bad usage before any
    // PortUpdate exists.
    for (std::size_t i = 0; i < ports.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (ports[i].number != 0 && ports[i].number == ports[j].number) {
                const std::string reason = PortLabel(ports[j]) + Words(" and ", " и ") + PortLabel(ports[i]) +
                                           Words(" are one port", " - один и тот же порт");
                m_report.Problem("ziron7-cli: " + reason);
                if (m_command.json) {
                    WriteJson(BadUsageJson(m_command.subcommand, reason));
                }
                m_exitCode = kExitBadUsage;
                return;
            }
        }
    }
    // Every report and run exists before any thread starts. The threads get raw pointers, which
    // stay valid because runs outlives Wait and m_line is reset only after it.
    std::vector<std::unique_ptr<PortUpdate>> runs;
    m_line = std::make_unique<Line>();
    for (const PortArgument& port : ports) {
        m_line->reports.push_back(
            std::make_unique<ConsoleReport>(stderr, m_command.yes, m_command.verbosity, PortLabel(port) + ": "));
        runs.push_back(std::make_unique<PortUpdate>(m_command, port, *m_line->reports.back()));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Each thread installs its own port's report as the console operator for the length of its
        // run, and clears it afterwards.
        m_line->threads.Start([report = m_line->reports[i].get(), run = runs[i].get()] {
            InstallConsoleOperator(report);
            run->Run();
            InstallConsoleOperator(nullptr);
        });
    }
    // Wait blocks until every port's run has ended. Only then is m_line reset, so from that point
    // Interrupt falls back to the application's report.
    m_line->threads.Wait();
    m_line.reset();

    // Rows follow the order of the ports, so the table and the JSON lines list the ports as they
    // were given or listed.
    std::vector<InstrumentRow> rows;
    for (const std::unique_ptr<PortUpdate>& run : runs) {
        rows.push_back(run->Row());
    }
    m_exitCode = ProductionLineExitCode(rows, m_command.all);
    const std::string table = ProductionLineTable(rows);
    if (m_command.json) {
        // One object per port, a line each, in the order of the ports.
        for (const std::unique_ptr<PortUpdate>& run : runs) {
            WriteJson(run->ResultJson());
        }
        // The person at the line still sees the table.
        if (m_command.verbosity != Verbosity::Quiet) {
            std::fputs(table.c_str(), stderr);
        }
    } else {
        std::fputs(table.c_str(), m_results);
        std::fflush(m_results);
    }
    m_report.Note(Words("exit code ", "код выхода ") + std::to_string(m_exitCode));
}

// A port given as a device path that resolves to no COMn cannot be searched. It ends the whole
// find through RunAndSayResult, before any other port is tried. With no --port, every port the
// system lists is searched.
void CCliApp::RunFind() {
    std::vector<PortArgument> ports = m_command.ports;
    for (PortArgument& port : ports) {
        Resolve(port);
        if (port.number == 0) {
            // Said as an update of that port says it.
            RunAndSayResult(port);
            return;
        }
    }
    if (ports.empty()) {
        for (const SerialPortEntry& entry : ListSerialPorts()) {
            ports.push_back({entry.number, {}});
        }
    }
    // Never released, as in the operator's program: the image refers to the
    // module's bytes.
    auto* const image = new CFirmwareImage(kAccessCodeLow, kAccessCodeHigh, CMD_LOADER);
    // If the embedded image fails to load, the find ends with bad usage before any port is
    // searched.
    if (!LoadEmbeddedImage(*image)) {
        m_exitCode = kExitBadUsage;
        return;
    }
    std::vector<JsonObject> results;
    std::optional<Outcome> overall;
    // Outcomes merge port by port. The first sets the overall, any Found wins, and two different
    // failures become NoInstrument. For example, ForeignDevice then OwnEcho gives NoInstrument;
    // OwnEcho twice keeps OwnEcho; OwnEcho then Found gives Found, which then stays whatever
    // follows.
    for (const PortArgument& port : ports) {
        // An interrupt stops the search before the next port, and below it turns the overall into
        // Interrupted even if a port had been found.
        if (m_report.Interrupted()) {
            break;
        }
        Outcome outcome = Outcome::NoInstrument;
        results.push_back(FindOn(port, *image, outcome));
        if (!overall || outcome == Outcome::Found) {
            overall = outcome;
        } else if (*overall != Outcome::Found && *overall != outcome) {
            overall = Outcome::NoInstrument;  // ports that failed each its own way
        }
    }
    if (m_report.Interrupted()) {
        overall = Outcome::Interrupted;
    }
    // With no ports at all, overall stays empty and is read as NoInstrument; the JSON lists the
    // entries of the ports searched so far.
    const Outcome outcome = overall.value_or(Outcome::NoInstrument);
    m_exitCode = ExitCodeOf(outcome, m_report.InterruptExitCode());
    if (m_command.json) {
        JsonObject result = ResultHead(CommandName(m_command.subcommand), outcome);
        result.Number("exit_code", static_cast<std::uint64_t>(m_exitCode));
        result.Objects("ports", results);
        WriteJson(result);
    }
}

// Searches one port with the port dialog run unattended, starting at index port.number - 1, so
// COM3 gives 2. RunFind has already resolved the ports and returned on any port numbered 0, so
// none reaches this point. The serial link, device info and image handed over here are shared with
// the identify dialog that follows under --info. The function sets outcome and returns the port's
// JSON entry; in text mode it prints a found port's line itself.
JsonObject CCliApp::FindOn(const PortArgument& port, CFirmwareImage& image, Outcome& outcome) {
    // Each port searched is a run of its own, with its own session log.
    RunFacts facts;
    SessionLog log(SessionLogFolder(UserDataFolder()), ThisProgram(), facts);
    log.SetPortDevice(DeviceText(port));
    SessionEventsFanOut run{&facts, &log};
    const SessionEventsScope listening(run);
    CSerialCWnd serial;
    DeviceInfo deviceInfo;
    CPortDlg search;
    HandOver(search, serial, deviceInfo, image);
    search.m_nInitialPort = port.number - 1;
    search.m_bUnattended = true;
    const bool found = search.DoModal() == IDOK;
    m_report.OnDialogEnded();
    JsonObject entry;
    entry.Text("port", PortName(port.number));
    if (!port.device.empty()) {
        entry.Text("device", port.device);
    }
    if (!found) {
        // An interrupt takes precedence. Otherwise NotFound prefers a port open error over what
        // the search heard. The problem line and the line conclusion are given only when neither
        // an open error nor an interrupt applies.
        outcome = m_report.Interrupted() ? Outcome::Interrupted : NotFound(search.Heard());
        if (!m_report.PortOpenError() && !m_report.Interrupted()) {
            m_report.Problem(NotFoundText(port, outcome));
            LogLineConclusion(search.Heard());
        }
        entry.Text("code", OutcomeCode(outcome));
        entry.Text("text", OutcomeText(outcome));
        return entry;
    }
    outcome = Outcome::Found;
    bool identityRead = false;
    if (m_command.info) {
        CUpdateDlg identify;
        HandOver(identify, serial, deviceInfo, image);
        identify.m_nPurpose = PURPOSE_IDENTIFY;
        // The identity counts as read only when the dialog ends with IDOK and the run's decision
        // was to identify only.
        identityRead = identify.DoModal() == IDOK && facts.Decision() == UpdateDecision::IdentifyOnly;
        m_report.OnDialogEnded();
    }
    const RunFacts::Identity& id = facts.InstrumentIdentity();
    std::string line = PortLabel(port) + " " + std::to_string(id.rateFound) + Words(" baud: ", " бод: ") +
                       IdentityLine(id);
    if (identityRead && id.firmwareType) {
        line += "; " + FirmwareLine(id);
    }
    if (!m_command.json) {
        std::fprintf(m_results, "%s\n", line.c_str());
        std::fflush(m_results);
    }
    entry.Text("code", OutcomeCode(outcome));
    entry.Text("text", OutcomeText(outcome));
    entry.Number("rate", id.rateFound);
    entry.Object("identity", InstrumentJson(id));
    entry.Text("session_log", PathText(log.FilePath()));
    return entry;
}

// A port open error recorded by the report takes precedence over what the search heard on the
// line.
Outcome CCliApp::NotFound(CPortDlg::LineHeard heard) const {
    if (const std::optional<LONG> error = m_report.PortOpenError()) {
        return PortOpenOutcome(*error);
    }
    return SearchOutcome(heard);
}

// Writes one JSON object as a single line and flushes it, so that several calls form JSON lines.
void CCliApp::WriteJson(const JsonObject& result) const {
    std::fprintf(m_results, "%s\n", result.Render().c_str());
    std::fflush(m_results);
}
