#include "BedOptions.h"

#include "update/TransferProtocol.h"

#include <charconv>

namespace testbed
{
namespace
{
constexpr int kLargestRevision = 9999; // four decimal digits in bcdDevice
constexpr int kLowestPort = 1;
constexpr int kHighestPort = 127;
constexpr long long kLargestLatencyMs = 600000;
constexpr long long kLargestCount = 100000000;

std::optional<long long> wholeNumber (const std::string& text, long long smallest, long long largest, int base = 10)
{
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars (text.data(), end, value, base);
    if (text.empty() || failure != std::errc() || stop != end || value < smallest || value > largest)
        return std::nullopt;
    return value;
}

// "announce", "section-start:S", "chunk:S.J", "chunk:S.last", "finish-poll:N", "exchange:N".
std::optional<bench::ExchangePoint> exchangePoint (const std::string& text)
{
    const size_t colon = text.find (':');
    const std::string name = text.substr (0, colon);
    const std::string where = colon == std::string::npos ? std::string() : text.substr (colon + 1);
    const auto section = [] (const std::string& s) { return wholeNumber (s, 1, transfer::kSectionCount); };
    if (name == "announce" && colon == std::string::npos)
        return bench::ExchangePoint::announce();
    if (name == "section-start")
        if (const auto s = section (where))
            return bench::ExchangePoint::sectionStart (int (*s));
    if (name == "finish-poll")
        if (const auto n = wholeNumber (where, 0, kLargestCount))
            return bench::ExchangePoint::finishPoll (int (*n));
    if (name == "exchange")
        if (const auto n = wholeNumber (where, 0, kLargestCount))
            return bench::ExchangePoint::exchange (int (*n));
    if (name == "chunk")
    {
        const size_t dot = where.find ('.');
        const auto s = section (where.substr (0, dot));
        if (! s || dot == std::string::npos)
            return std::nullopt;
        const std::string index = where.substr (dot + 1);
        if (index == "last")
            return bench::ExchangePoint::lastChunk (int (*s));
        if (const auto j = wholeNumber (index, 0, kLargestCount))
            return bench::ExchangePoint::chunk (int (*s), int (*j));
    }
    return std::nullopt;
}

// "no-answer", "wrong-code" or "wrong-code=0xNN", "pass-over", "section-end-b",
// "stops-taking-reports". The faults that unplug the controller go through
// the bench's own USB side: here the control FIFO unplugs it.
std::optional<bench::Fault> fault (const std::string& text)
{
    bench::Fault f;
    if (text == "no-answer")
        f.kind = bench::FaultKind::NoAnswer;
    else if (text == "pass-over")
        f.kind = bench::FaultKind::PassOver;
    else if (text == "section-end-b")
        f.kind = bench::FaultKind::SectionEndB;
    else if (text == "stops-taking-reports")
        f.kind = bench::FaultKind::StopsTakingReports;
    else if (text.rfind ("wrong-code", 0) == 0)
    {
        f.kind = bench::FaultKind::WrongCode;
        const std::string code = text.substr (std::string ("wrong-code").size());
        if (! code.empty())
        {
            const auto value = code.rfind ("=0x", 0) == 0 ? wholeNumber (code.substr (3), 0, 0xFF, 16) : std::nullopt;
            if (! value)
                return std::nullopt;
            f.code = uint8_t (*value);
        }
    }
    else
        return std::nullopt;
    return f;
}
} // namespace

const char* bedUsage()
{
    return "usage: emulated-controller --folder DIR [--port 1-127] [--revision 0-9999] [--latency-ms N]\n"
           "                           [--busy-polls N] [--trusts-updater] [--fault KIND@POINT]...\n"
           "                           [--node-mode OCTAL] [--control FIFO] -- PROGRAM [ARGUMENTS...]\n"
           "  KIND:  no-answer, wrong-code[=0xNN], pass-over, section-end-b, stops-taking-reports\n"
           "  POINT: announce, section-start:S, chunk:S.J, chunk:S.last, finish-poll:N, exchange:N\n"
           "         (stops-taking-reports at exchange:N only: the node stops as the answer to N-1 goes out)\n"
           "  Runs under umockdev-wrapper. Writes DIR/received/PORT/ as the bench does; the FIFO\n"
           "  takes the lines \"unplug\" and \"plug [PORT]\". Ends with the program's exit code.\n";
}

std::optional<BedOptions> parseBedOptions (const std::vector<std::string>& arguments, std::string& error)
{
    BedOptions options;
    size_t i = 0;
    const auto value = [&] () -> std::optional<std::string>
    {
        if (i + 1 >= arguments.size())
            return std::nullopt;
        return arguments[++i];
    };
    for (; i < arguments.size() && arguments[i] != "--"; ++i)
    {
        const std::string& option = arguments[i];
        if (option == "--trusts-updater")
        {
            options.trustsUpdater = true;
            continue;
        }
        const auto text = value();
        if (! text)
        {
            error = option + ": a value is missing";
            return std::nullopt;
        }
        std::optional<long long> number;
        if (option == "--folder")
            options.folder = *text;
        else if (option == "--control")
            options.control = *text;
        else if (option == "--port" && (number = wholeNumber (*text, kLowestPort, kHighestPort)))
            options.port = int (*number);
        else if (option == "--revision" && (number = wholeNumber (*text, 0, kLargestRevision)))
            options.revision = int (*number);
        else if (option == "--latency-ms" && (number = wholeNumber (*text, 0, kLargestLatencyMs)))
            options.latency = std::chrono::milliseconds (*number);
        else if (option == "--busy-polls" && (number = wholeNumber (*text, -1, kLargestCount)))
            options.busyPolls = int (*number);
        else if (option == "--node-mode" && (number = wholeNumber (*text, 0, 07777, 8)))
            options.nodeMode = mode_t (*number);
        else if (option == "--fault")
        {
            const size_t at = text->find ('@');
            const auto f = fault (text->substr (0, at));
            const auto point = at == std::string::npos ? std::nullopt : exchangePoint (text->substr (at + 1));
            if (! f || ! point)
            {
                error = "--fault " + *text + ": not KIND@POINT";
                return std::nullopt;
            }
            // The node must stop before the report is written, so the point
            // must be known before its bytes are.
            if (f->kind == bench::FaultKind::StopsTakingReports && (point->kind || point->number < 0))
            {
                error = "--fault " + *text + ": stops-taking-reports is given at exchange:N";
                return std::nullopt;
            }
            options.faults.emplace_back (*point, *f);
        }
        else
        {
            error = option + " " + *text + ": not an option of the test bed, or a value out of range";
            return std::nullopt;
        }
    }
    if (i < arguments.size())
        options.program.assign (arguments.begin() + long (i) + 1, arguments.end());
    if (options.folder.empty() || options.program.empty())
    {
        error = "--folder and a program are required";
        return std::nullopt;
    }
    return options;
}
} // namespace testbed
