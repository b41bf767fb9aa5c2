// updfile: inspects update files the way the updater does, and builds
// sound or broken ones for tests and demos.
#include "UpdateFileBuilder.h"

#include "update/UpdateFile.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace
{
// Scripts can tell the outcomes apart by exit code: 0 for a valid file or a finished build, 1 when
// info finds the file invalid or build cannot read a payload or write its output, 2 for a bad
// command line.
constexpr int kExitValid = 0;
constexpr int kExitInvalid = 1;
constexpr int kExitUsage = 2;

const char* const kUsage =
    "usage:\n"
    "  updfile info [--json] FILE\n"
    "  updfile build --out FILE (--version NNN | --version-bytes XYZ)\n"
    "                [--sectionK PAYLOADFILE | --sectionK-size N] [--seed S] [--flagK C]\n"
    "                [--lengthK N] [--wrong-tag K] [--wrong-crc K] [--length-past-end K]\n"
    "                [--trailing N] [--truncate N] [--filler B]\n"
    "  K is a section, 1 to 3. C is one character or 0xNN (default Y).\n";

// Returns the exit code as well as printing, so callers can reject the command line with a single
// return statement.
int usage (const std::string& problem)
{
    std::cerr << "updfile: " << problem << "\n" << kUsage;
    return kExitUsage;
}

// Accepts the whole string or nothing: trailing characters, overflow and results above max all
// return false and leave value untouched. Base 0 lets the prefix choose the radix, so "0x10" gives
// 16, "010" gives 8 and "10" gives 10.
bool parseNumber (const std::string& text, uint64_t max, uint64_t& value)
{
    // strtoull accepts a minus sign and wraps the result to a huge unsigned number, so the sign is
    // refused up front.
    if (text.empty() || text[0] == '-')
        return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but never clears it, so a stale value would reject a good
    // number.
    errno = 0;
    const unsigned long long parsed = std::strtoull (text.c_str(), &end, 0);
    if (errno != 0 || end == nullptr || *end != '\0' || parsed > max)
        return false;
    value = parsed;
    return true;
}

// A single character stands for itself, so "5" yields 0x35 and not 5. Anything longer must be
// lower-case "0x" plus a value up to 0xFF; "0x59" yields 'Y'. An empty string fails, and byte is
// written only on success.
bool parseByte (const std::string& text, unsigned char& byte)
{
    if (text.size() == 1)
    {
        byte = static_cast<unsigned char> (text[0]);
        return true;
    }
    uint64_t value = 0;
    if (text.rfind ("0x", 0) != 0 || ! parseNumber (text, 0xFF, value))
        return false;
    byte = static_cast<unsigned char> (value);
    return true;
}

// The section a failure concerns, 0 when it concerns none.
int failedSection (const updatefile::ParseResult& r)
{
    using updatefile::Failure;
    switch (r.failure)
    {
        // The counters hold completed steps, so with one section read a tag failure concerns
        // section 2.
        case Failure::tag: return r.sectionsRead + 1;
        case Failure::crc: return r.crcsComputed;
        // A section that was read but has no CRC is itself the short one: 2 read and 1 computed
        // gives section 2. With equal counts the next section is meant, so 1 and 1 also gives 2.
        case Failure::shortSection: return r.sectionsRead > r.crcsComputed ? r.sectionsRead : r.sectionsRead + 1;
        default: return 0;
    }
}

// For an invalid file the version is reported as -1 and the total size as 0, while the per-section
// arrays still show how far reading got. The arrays always have kSectionCount entries, so an index
// means the same section in every result.
nlohmann::json toJson (const updatefile::ParseResult& r)
{
    const bool valid = r.fileValid();
    nlohmann::json lengths = nlohmann::json::array();
    nlohmann::json crcs = nlohmann::json::array();
    nlohmann::json flags = nlohmann::json::array();
    for (int k = 0; k < updatefile::kSectionCount; ++k)
    {
        // A default-constructed json is null, which marks a value that was never read and keeps it
        // distinct from a real 0 or false. CRCs have their own counter because a section can be
        // read without its CRC being computed.
        lengths.push_back (k < r.sectionsRead ? nlohmann::json (r.sectionLength[k]) : nlohmann::json());
        flags.push_back (k < r.sectionsRead ? nlohmann::json (r.sectionUpdate[k]) : nlohmann::json());
        crcs.push_back (k < r.crcsComputed ? nlohmann::json (r.sectionCrc[k]) : nlohmann::json());
    }
    return nlohmann::json {
        { "fileValid", valid },
        { "fileVersion", valid ? r.version : -1 },
        { "totalSize", valid ? r.payloadSize : 0 },
        { "sectionLength", lengths },
        { "sectionCrc", crcs },
        { "sectionUpdate", flags },
        { "failure", r.failure == updatefile::Failure::none ? nlohmann::json() : nlohmann::json (updatefile::failureName (r.failure)) },
    };
}

// Unlike the JSON form, this prints the header version even when the file is invalid, and names
// the section a failure concerns.
void printText (const std::string& path, const updatefile::ParseResult& r)
{
    const bool valid = r.fileValid();
    std::printf ("file:       %s\n", path.c_str());
    std::printf ("valid:      %s\n", valid ? "yes" : "no");
    std::printf ("failure:    %s", updatefile::failureName (r.failure));
    if (const int section = failedSection (r); section != 0)
        std::printf (" (section %d)", section);
    std::printf ("\n");
    // The version is one integer with the last two digits as the fraction: 123 is shown as 1.23
    // and 5 as 0.05.
    if (r.headerRead)
        std::printf ("version:    %d (header), shown as %d.%02d\n", r.version, r.version / 100, r.version % 100);
    else
        std::printf ("version:    not read\n");
    std::printf ("totalSize:  %d\n", valid ? r.payloadSize : 0);
    for (int k = 0; k < updatefile::kSectionCount; ++k)
    {
        std::printf ("section %d:  ", k + 1);
        if (k >= r.sectionsRead)
        {
            std::printf ("not read\n");
            continue;
        }
        std::printf ("length %u, update %s, crc ", static_cast<unsigned> (r.sectionLength[k]), r.sectionUpdate[k] ? "yes" : "no");
        if (k < r.crcsComputed)
            std::printf ("0x%04X\n", static_cast<unsigned> (r.sectionCrc[k]));
        else
            std::printf ("not computed\n");
    }
}

// Options and the file may come in either order. An argument starting with '-' is taken as an
// option, so a file with such a name has to be given with a path, as in ./-name.
int runInfo (const std::vector<std::string>& args)
{
    bool json = false;
    std::string path;
    for (const auto& arg : args)
    {
        if (arg == "--json")
            json = true;
        else if (! arg.empty() && arg[0] == '-')
            return usage ("unknown option " + arg);
        else if (path.empty())
            path = arg;
        else
            return usage ("more than one file");
    }
    if (path.empty())
        return usage ("no file");

    // getChildFile resolves a relative path against the working directory and takes an absolute
    // path as it stands.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
    const auto result = updatefile::readUpdateFileAt (file, updatefile::kModelTag);
    if (json)
        std::cout << toJson (result).dump() << "\n";
    else
        printText (path, result);
    return result.fileValid() ? kExitValid : kExitInvalid;
}

// "--section2-size" -> section 2 and suffix "-size"; 0 when name is not of
// the form prefix + digit + suffix.
int sectionOf (const std::string& arg, const std::string& prefix, const std::string& suffix)
{
    // The exact length check comes first: it keeps the later indexing in range and limits the
    // section number to one digit. "--section2-size" is 9 + 1 + 5 = 15 characters and passes,
    // while "--section10" with an empty suffix is 11 instead of 10 and gives 0.
    if (arg.size() != prefix.size() + 1 + suffix.size() || arg.rfind (prefix, 0) != 0
        || arg.compare (prefix.size() + 1, std::string::npos, suffix) != 0)
        return 0;
    const char digit = arg[prefix.size()];
    return digit >= '1' && digit <= '3' ? digit - '0' : 0;
}

// Collects all options into one layout, then generates payloads, builds and writes. Nothing is
// written to the output until the whole command line has been accepted.
int runBuild (const std::vector<std::string>& args)
{
    updfile::FileLayout layout;
    std::string out;
    bool versionGiven = false;
    uint64_t seed = 1;
    // Sizes are only noted during parsing, because --seed may still follow them. The separate
    // flags let a requested size of 0 count as a request.
    std::vector<uint64_t> generatedSizes (updatefile::kSectionCount, 0);
    std::vector<bool> generated (updatefile::kSectionCount, false);

    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        // Every build option takes a value, so arguments are consumed in pairs; a new option
        // without a value would need handling before this check.
        if (i + 1 >= args.size())
            return usage ("missing value for " + arg);
        const std::string& value = args[++i];
        uint64_t number = 0;
        int k = 0;

        if (arg == "--out")
            out = value;
        else if (arg == "--version")
        {
            if (! parseNumber (value, 999, number) || ! updfile::setVersion (layout, static_cast<int> (number)))
                return usage ("--version takes 0 to 999");
            versionGiven = true;
        }
        else if (arg == "--version-bytes")
        {
            // The copy below writes as many bytes as value holds, so the length must be settled
            // first. The characters need not be digits, which allows versions that --version
            // cannot express.
            if (value.size() != updatefile::kVersionLength)
                return usage ("--version-bytes takes exactly three characters");
            std::copy (value.begin(), value.end(), layout.versionBytes.begin());
            versionGiven = true;
        }
        else if (arg == "--seed")
        {
            if (! parseNumber (value, 0xFFFFFFFFu, seed))
                return usage ("bad --seed");
        }
        else if (arg == "--filler")
        {
            if (! parseByte (value, layout.filler))
                return usage ("bad --filler");
        }
        else if (arg == "--trailing")
        {
            if (! parseNumber (value, updatefile::kMaxFileSize, number))
                return usage ("bad --trailing");
            layout.trailingBytes = static_cast<std::size_t> (number);
        }
        else if (arg == "--truncate")
        {
            if (! parseNumber (value, updatefile::kMaxFileSize * 2, number))
                return usage ("bad --truncate");
            layout.truncateTo = static_cast<std::size_t> (number);
        }
        else if (arg == "--wrong-tag" || arg == "--wrong-crc" || arg == "--length-past-end")
        {
            if (! parseNumber (value, 3, number) || number == 0)
                return usage (arg + " takes a section, 1 to 3");
            // Each kind of damage has one target section, so repeating an option moves the damage
            // instead of adding a second one.
            int& target = arg == "--wrong-tag" ? layout.wrongTagSection
                          : arg == "--wrong-crc" ? layout.wrongCrcSection
                                                 : layout.lengthPastEndSection;
            target = static_cast<int> (number);
        }
        else if ((k = sectionOf (arg, "--section", "-size")) != 0)
        {
            if (! parseNumber (value, updatefile::kMaxFileSize, number))
                return usage ("bad " + arg);
            generated[static_cast<std::size_t> (k - 1)] = true;
            generatedSizes[static_cast<std::size_t> (k - 1)] = number;
        }
        else if ((k = sectionOf (arg, "--section", "")) != 0)
        {
            // The payload is read at once, so an unreadable file ends the run before later options
            // are looked at, with exit code 1 because the command line itself was well formed.
            if (! updfile::readBytes (value, layout.sections[static_cast<std::size_t> (k - 1)].data))
            {
                std::cerr << "updfile: cannot read " << value << "\n";
                return kExitInvalid;
            }
        }
        else if ((k = sectionOf (arg, "--flag", "")) != 0)
        {
            if (! parseByte (value, layout.sections[static_cast<std::size_t> (k - 1)].flag))
                return usage ("bad " + arg);
        }
        else if ((k = sectionOf (arg, "--length", "")) != 0)
        {
            // The limit is the full 32-bit range, so the cast loses nothing. The value is not
            // compared with the payload, so a length that disagrees with the data can be
            // requested.
            if (! parseNumber (value, 0xFFFFFFFFu, number))
                return usage ("bad " + arg);
            layout.sections[static_cast<std::size_t> (k - 1)].lengthField = static_cast<uint32_t> (number);
        }
        else
            return usage ("unknown option " + arg);
    }
    if (out.empty())
        return usage ("no --out");
    if (! versionGiven)
        return usage ("no --version or --version-bytes");

    // Runs after parsing so the final seed applies. A generated payload replaces one loaded from a
    // file for the same section, whatever the option order. Adding k gives each section its own
    // seed: the default 1 becomes 1, 2 and 3.
    for (int k = 0; k < updatefile::kSectionCount; ++k)
        if (generated[static_cast<std::size_t> (k)])
            layout.sections[static_cast<std::size_t> (k)].data =
                updfile::patternData (static_cast<std::size_t> (generatedSizes[static_cast<std::size_t> (k)]),
                                      static_cast<uint32_t> (seed) + static_cast<uint32_t> (k));

    if (! updfile::writeBytes (out, updfile::buildUpdateFile (layout)))
    {
        std::cerr << "updfile: cannot write " << out << "\n";
        return kExitInvalid;
    }
    return kExitValid;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return usage ("no command");
    const std::string command = argv[1];
    // The argc check above makes argv + 2 a valid start; with only a command given, the range is
    // empty.
    const std::vector<std::string> args (argv + 2, argv + argc);
    if (command == "info")
        return runInfo (args);
    if (command == "build")
        return runBuild (args);
    // Requested help goes to standard output with exit code 0, whereas usage() prints the same
    // text to standard error and returns 2.
    if (command == "--help" || command == "-h")
    {
        std::cout << kUsage;
        return kExitValid;
    }
    return usage ("unknown command " + command);
}
