// Device files of the bench directory: strict JSON, so that a typing error
// in a key is reported instead of silently plugging a different device.
#include "DeviceFile.h"

#include "JsonChecks.h"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <stdexcept>

namespace bench::detail
{
namespace
{
using nlohmann::json;

constexpr int kLargestRevision = 9999; // four decimal digits behind "&REV_"
constexpr long long kLargestLatencyMs = 600000;
constexpr long long kLargestBusyPolls = 1000000;
constexpr long long kLargestExchange = 100000000;
constexpr long long kLargestReplugDelayMs = 600000;
constexpr long long kLargestPort = 9999; // as a device file's name allows

long long wholeNumber (const json& value, const std::string& where, long long smallest, long long largest)
{
    if (! value.is_number_integer() || value.get<long long>() < smallest || value.get<long long>() > largest)
        fail (where, "must be a whole number from " + std::to_string (smallest) + " to " + std::to_string (largest));
    return value.get<long long>();
}

// A number, or hexadecimal text with "0x" in front ("0x0E").
long long numberOrHex (const json& value, const std::string& where, long long largest)
{
    if (value.is_string())
    {
        const std::string text = value.get<std::string>();
        if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')
            || text.find_first_not_of ("0123456789abcdefABCDEF", 2) != std::string::npos || text.size() > 10)
            fail (where, "must be a number or hexadecimal text such as \"0x0E\"");
        const long long number = std::stoll (text.substr (2), nullptr, 16);
        if (number > largest)
            fail (where, "must not be above " + std::to_string (largest));
        return number;
    }
    return wholeNumber (value, where, 0, largest);
}

ExchangeKind exchangeKindNamed (const json& value, const std::string& where)
{
    if (value.is_string())
    {
        const std::string name = value.get<std::string>();
        if (name == "announce")
            return ExchangeKind::Announce;
        if (name == "sectionStart")
            return ExchangeKind::SectionStart;
        if (name == "chunk")
            return ExchangeKind::Chunk;
        if (name == "finishPoll")
            return ExchangeKind::FinishPoll;
    }
    fail (where, "must be \"announce\", \"sectionStart\", \"chunk\" or \"finishPoll\"");
}

ExchangePoint exchangePoint (const json& at, const std::string& where)
{
    if (at.is_string())
        return ExchangePoint::anyOf (exchangeKindNamed (at, where));
    onlyKeys (at, where, { "exchange", "kind", "section", "index" });
    if (at.empty())
        fail (where, "names no exchange");
    ExchangePoint point;
    if (at.contains ("exchange"))
        point.number = static_cast<int> (wholeNumber (at["exchange"], where + ".exchange", 0, kLargestExchange));
    if (at.contains ("kind"))
        point.kind = exchangeKindNamed (at["kind"], where + ".kind");
    const bool sectioned = point.kind == ExchangeKind::SectionStart || point.kind == ExchangeKind::Chunk;
    const bool indexed = point.kind == ExchangeKind::Chunk || point.kind == ExchangeKind::FinishPoll;
    if (at.contains ("section"))
    {
        if (! sectioned)
            fail (where + ".section", "only a section start or a chunk has a section");
        point.section = static_cast<int> (wholeNumber (at["section"], where + ".section", 1, 3));
    }
    if (at.contains ("index"))
    {
        if (! indexed)
            fail (where + ".index", "only a chunk or a finish poll has an index");
        if (at["index"].is_string() && at["index"].get<std::string>() == "last" && point.kind == ExchangeKind::Chunk)
            point.index = ExchangePoint::kLastChunk;
        else
            point.index = static_cast<int> (wholeNumber (at["index"], where + ".index", 0, kLargestExchange));
    }
    return point;
}

Fault faultAt (const json& entry, const std::string& where)
{
    onlyKeys (entry, where, { "at", "fault", "code", "replugAfterMs", "port" });
    if (! entry.contains ("at") || ! entry.contains ("fault"))
        fail (where, "needs \"at\" and \"fault\"");
    Fault fault;
    const std::string name = entry["fault"].is_string() ? entry["fault"].get<std::string>() : std::string();
    if (name == "noAnswer")
        fault.kind = FaultKind::NoAnswer;
    else if (name == "wrongCode")
        fault.kind = FaultKind::WrongCode;
    else if (name == "passOver")
        fault.kind = FaultKind::PassOver;
    else if (name == "sectionEndB")
        fault.kind = FaultKind::SectionEndB;
    else if (name == "unplug")
        fault.kind = FaultKind::Unplug;
    else if (name == "replug")
        fault.kind = FaultKind::Replug;
    else if (name == "replugElsewhere")
        fault.kind = FaultKind::ReplugElsewhere;
    else if (name == "stopsTakingReports")
        fault.kind = FaultKind::StopsTakingReports;
    else
        fail (where + ".fault", "must be \"noAnswer\", \"wrongCode\", \"passOver\", \"sectionEndB\", \"unplug\", "
                                "\"replug\", \"replugElsewhere\" or \"stopsTakingReports\"");
    if (entry.contains ("code"))
    {
        if (fault.kind != FaultKind::WrongCode)
            fail (where + ".code", "only a wrongCode fault has a code");
        fault.code = static_cast<uint8_t> (numberOrHex (entry["code"], where + ".code", 0xFF));
    }
    const bool replugs = fault.kind == FaultKind::Replug || fault.kind == FaultKind::ReplugElsewhere;
    if (entry.contains ("replugAfterMs"))
    {
        if (! replugs)
            fail (where + ".replugAfterMs", "only a replug or replugElsewhere fault has a delay");
        fault.replugAfter = std::chrono::milliseconds (
            wholeNumber (entry["replugAfterMs"], where + ".replugAfterMs", 0, kLargestReplugDelayMs));
    }
    if (entry.contains ("port"))
    {
        if (fault.kind != FaultKind::ReplugElsewhere)
            fail (where + ".port", "only a replugElsewhere fault has a port");
        fault.replugPort = static_cast<int> (wholeNumber (entry["port"], where + ".port", 0, kLargestPort));
    }
    return fault;
}

DeviceDescription describe (const json& file)
{
    DeviceDescription d;
    if (! file.is_object())
        fail ("device", "must be an object");
    if (file.contains ("kind"))
    {
        const std::string kind = file["kind"].is_string() ? file["kind"].get<std::string>() : std::string();
        if (kind == "hid")
            d.kind = DeviceDescription::Kind::hid;
        else if (kind != "controller")
            fail ("kind", "must be \"controller\" or \"hid\"");
    }
    if (d.kind == DeviceDescription::Kind::controller)
        onlyKeys (file, "device", { "kind", "revision", "latencyMs", "fullSpeedBus", "busyPolls", "refusesIncompleteUpdate",
                                    "faults" });
    else
        onlyKeys (file, "device", { "kind", "revision", "vendorId", "productId" });

    if (file.contains ("revision"))
        d.revision = static_cast<int> (wholeNumber (file["revision"], "revision", 0, kLargestRevision));
    if (d.kind == DeviceDescription::Kind::hid)
    {
        if (! file.contains ("vendorId") || ! file.contains ("productId"))
            fail ("device", "a hid device needs \"vendorId\" and \"productId\"");
        d.vendorId = static_cast<uint16_t> (numberOrHex (file["vendorId"], "vendorId", 0xFFFF));
        d.productId = static_cast<uint16_t> (numberOrHex (file["productId"], "productId", 0xFFFF));
        return d;
    }
    if (file.contains ("latencyMs"))
        d.latency = std::chrono::milliseconds (wholeNumber (file["latencyMs"], "latencyMs", 0, kLargestLatencyMs));
    if (file.contains ("fullSpeedBus"))
        d.fullSpeedBus = flagAt (file["fullSpeedBus"], "fullSpeedBus");
    if (file.contains ("busyPolls"))
        d.busyPolls = static_cast<int> (wholeNumber (file["busyPolls"], "busyPolls", -1, kLargestBusyPolls));
    if (file.contains ("refusesIncompleteUpdate"))
        d.refusesIncompleteUpdate = flagAt (file["refusesIncompleteUpdate"], "refusesIncompleteUpdate");
    if (file.contains ("faults"))
    {
        const auto& faults = file["faults"];
        if (! faults.is_array())
            fail ("faults", "must be a list");
        for (size_t i = 0; i < faults.size(); ++i)
        {
            const std::string where = "faults[" + std::to_string (i) + "]";
            const Fault fault = faultAt (faults[i], where);
            d.faults.emplace_back (exchangePoint (faults[i]["at"], where + ".at"), fault);
        }
    }
    return d;
}
} // namespace

std::optional<DeviceDescription> readDeviceDescription (const std::string& text, std::string& error)
{
    try
    {
        const json file = json::parse (text);
        DeviceDescription d = describe (file);
        d.canonical = file.dump(); // keys sorted, no layout
        error.clear();
        return d;
    }
    catch (const std::exception& problem) // parse errors and DescriptionError alike
    {
        error = problem.what();
        return std::nullopt;
    }
}

std::optional<int> portOfDeviceFile (const std::string& fileName)
{
    constexpr size_t kLongestPort = 4;
    const std::string suffix = ".json";
    if (fileName.size() <= suffix.size() || fileName.size() > suffix.size() + kLongestPort
        || fileName.compare (fileName.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    const std::string digits = fileName.substr (0, fileName.size() - suffix.size());
    if (digits.find_first_not_of ("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi (digits);
}
} // namespace bench::detail
