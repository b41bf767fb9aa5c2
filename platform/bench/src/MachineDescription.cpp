// The machine description in its JSON form (keys in docs/bench.md): read in
// full into a new description first, so a malformed one changes nothing.
#include "JsonChecks.h"
#include "MachineState.h"

#include "bench/Locale.h"
#include "bench/Usb.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <stdexcept>

namespace bench
{
namespace
{
using nlohmann::json;
using detail::fail;
using detail::flagAt;
using detail::onlyKeys;

struct LanguageSettings
{
    std::optional<uint16_t> language;
    std::optional<std::vector<std::string>> locales;
    bool enumerationFails = false;
};

std::string textAt (const json& value, const std::string& where)
{
    if (! value.is_string())
        fail (where, "must be a text");
    return value.get<std::string>();
}

uint32_t numberAt (const json& value, const std::string& where, uint32_t largest)
{
    if (! value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > largest)
        fail (where, "must be a whole number from 0 to " + std::to_string (largest));
    return static_cast<uint32_t> (value.get<long long>());
}

int hexDigit (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "{6B29FC40-CA47-1067-B31D-00DD010662DA}", the braces optional.
GUID guidAt (const json& value, const std::string& where)
{
    std::string text = textAt (value, where);
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr (1, 36);
    const char* const pattern = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    std::vector<int> digits;
    bool wellFormed = text.size() == 36;
    for (size_t i = 0; wellFormed && i < text.size(); ++i)
    {
        if (pattern[i] == '-')
            wellFormed = text[i] == '-';
        else if (const int digit = hexDigit (text[i]); digit >= 0)
            digits.push_back (digit);
        else
            wellFormed = false;
    }
    if (! wellFormed)
        fail (where, "must be a GUID written {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}");
    auto field = [&digits] (size_t first, size_t count)
    {
        uint32_t result = 0;
        for (size_t i = first; i < first + count; ++i)
            result = result << 4 | static_cast<uint32_t> (digits[i]);
        return result;
    };
    GUID guid {};
    guid.Data1 = field (0, 8);
    guid.Data2 = static_cast<uint16_t> (field (8, 4));
    guid.Data3 = static_cast<uint16_t> (field (12, 4));
    for (size_t i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<uint8_t> (field (16 + 2 * i, 2));
    return guid;
}

std::u16string wideText (const std::string& utf8, const std::string& where)
{
    std::u16string result;
    for (size_t i = 0; i < utf8.size();)
    {
        const auto lead = static_cast<unsigned char> (utf8[i]);
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > utf8.size())
            fail (where, "is not UTF-8");
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char> (utf8[i + k]);
            if ((next & 0xC0) != 0x80)
                fail (where, "is not UTF-8");
            code = code << 6 | (next & 0x3F);
        }
        if (code >= 0x10000)
        {
            code -= 0x10000;
            result += static_cast<char16_t> (0xD800 + (code >> 10));
            result += static_cast<char16_t> (0xDC00 + (code & 0x3FF));
        }
        else
            result += static_cast<char16_t> (code);
        i += length;
    }
    return result;
}

RegistryRoot rootNamed (const std::string& name, const std::string& where)
{
    if (name == "HKEY_CURRENT_USER" || name == "HKCU")
        return RegistryRoot::currentUser;
    if (name == "HKEY_LOCAL_MACHINE" || name == "HKLM")
        return RegistryRoot::localMachine;
    fail (where, "unknown root \"" + name + "\" (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE)");
}

void readWindows (const json& windows, detail::MachineData& machine)
{
    const std::string where = "windows";
    onlyKeys (windows, where, { "platform", "major", "minor", "build", "service", "versionQueryFails", "folder" });
    auto& version = machine.version;
    constexpr auto largest = std::numeric_limits<uint32_t>::max();
    if (windows.contains ("platform"))
        version.platformId = numberAt (windows["platform"], where + ".platform", largest);
    if (windows.contains ("major"))
        version.major = numberAt (windows["major"], where + ".major", largest);
    if (windows.contains ("minor"))
        version.minor = numberAt (windows["minor"], where + ".minor", largest);
    if (windows.contains ("build"))
        version.build = numberAt (windows["build"], where + ".build", largest);
    if (windows.contains ("service"))
        version.service = textAt (windows["service"], where + ".service");
    if (windows.contains ("versionQueryFails"))
        version.queryFails = flagAt (windows["versionQueryFails"], where + ".versionQueryFails");
    if (windows.contains ("folder"))
        machine.folder = textAt (windows["folder"], where + ".folder");
}

void readRegistry (const json& registry, detail::MachineData& machine)
{
    if (! registry.is_object())
        fail ("registry", "must be an object of roots");
    for (const auto& [rootName, keys] : registry.items())
    {
        const std::string rootWhere = "registry." + rootName;
        const RegistryRoot root = rootNamed (rootName, "registry");
        if (! keys.is_object())
            fail (rootWhere, "must be an object of keys");
        for (const auto& [keyPath, values] : keys.items())
        {
            const std::string keyWhere = rootWhere + "[\"" + keyPath + "\"]";
            if (! values.is_object())
                fail (keyWhere, "must be an object of values");
            detail::storeKey (machine, root, keyPath);
            for (const auto& [name, value] : values.items())
            {
                const std::string valueWhere = keyWhere + "[\"" + name + "\"]";
                if (value.is_string())
                    detail::storeValue (machine, root, keyPath, name, detail::textValue (value.get<std::string>()));
                else
                    detail::storeValue (machine, root, keyPath, name,
                                        detail::numberValue (numberAt (value, valueWhere + " (a text or a number)",
                                                                       std::numeric_limits<uint32_t>::max())));
            }
        }
    }
}

void readFiles (const json& files, detail::MachineData& machine)
{
    if (! files.is_object())
        fail ("files", "must be an object of paths");
    for (const auto& [path, description] : files.items())
    {
        const std::string where = "files[\"" + path + "\"]";
        onlyKeys (description, where, { "productVersion", "versionResource", "opens" });
        MachineFile file;
        if (description.contains ("productVersion"))
        {
            const auto& versions = description["productVersion"];
            if (versions.is_string())
                file.productVersions["040904B0"] = versions.get<std::string>();
            else if (versions.is_object())
                for (const auto& [block, version] : versions.items())
                    file.productVersions[block] = textAt (version, where + ".productVersion." + block);
            else
                fail (where + ".productVersion", "must be a text or an object of language blocks");
        }
        if (description.contains ("versionResource"))
            file.hasVersionResource = flagAt (description["versionResource"], where + ".versionResource");
        if (description.contains ("opens"))
            file.opens = flagAt (description["opens"], where + ".opens");
        detail::storeFile (machine, path, std::move (file));
    }
}

void readWaveOut (const json& devices, detail::MachineData& machine)
{
    if (! devices.is_array())
        fail ("waveOut", "must be a list of devices");
    for (size_t i = 0; i < devices.size(); ++i)
    {
        const std::string where = "waveOut[" + std::to_string (i) + "]";
        onlyKeys (devices[i], where, { "name", "interfacePath" });
        WaveOutDevice device;
        if (devices[i].contains ("name"))
            device.productName = textAt (devices[i]["name"], where + ".name");
        if (devices[i].contains ("interfacePath"))
            device.interfacePath = wideText (textAt (devices[i]["interfacePath"], where + ".interfacePath"),
                                             where + ".interfacePath");
        machine.waveOut.push_back (std::move (device));
    }
}

void readDirectSound (const json& devices, detail::MachineData& machine)
{
    if (! devices.is_array())
        fail ("directSound", "must be a list of devices");
    for (size_t i = 0; i < devices.size(); ++i)
    {
        const std::string where = "directSound[" + std::to_string (i) + "]";
        onlyKeys (devices[i], where, { "guid", "description", "module" });
        DirectSoundDevice device;
        if (devices[i].contains ("guid") && ! devices[i]["guid"].is_null())
            device.guid = guidAt (devices[i]["guid"], where + ".guid");
        if (devices[i].contains ("description"))
            device.description = textAt (devices[i]["description"], where + ".description");
        if (devices[i].contains ("module"))
            device.module = textAt (devices[i]["module"], where + ".module");
        machine.directSound.push_back (std::move (device));
    }
}

// A language ID as a number or as hexadecimal text ("0x0407", "0407").
uint16_t languageAt (const json& value)
{
    if (value.is_number_integer())
        return static_cast<uint16_t> (numberAt (value, "language", 0xFFFF));
    std::string text = textAt (value, "language");
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text = text.substr (2);
    uint32_t id = 0;
    if (text.empty() || text.size() > 4)
        fail ("language", "must be a number or up to four hexadecimal digits");
    for (const char c : text)
    {
        const int digit = hexDigit (c);
        if (digit < 0)
            fail ("language", "must be a number or up to four hexadecimal digits");
        id = id << 4 | static_cast<uint32_t> (digit);
    }
    return static_cast<uint16_t> (id);
}

// "arrivalOrder": the steps of a device's arrival, by name, each interface's once.
std::vector<ArrivalStep> arrivalOrderAt (const json& value)
{
    const std::pair<const char*, ArrivalStep> names[] = {
        { "nodesChanged", ArrivalStep::nodesChanged },
        { "usbInterface", ArrivalStep::usbInterface },
        { "hidInterface", ArrivalStep::hidInterface },
    };
    if (! value.is_array())
        fail ("arrivalOrder", "must be a list of steps");
    std::vector<ArrivalStep> order;
    for (size_t i = 0; i < value.size(); ++i)
    {
        const std::string where = "arrivalOrder[" + std::to_string (i) + "]";
        const std::string name = textAt (value[i], where);
        const auto* known = std::find_if (std::begin (names), std::end (names),
                                          [&] (const auto& entry) { return name == entry.first; });
        if (known == std::end (names))
            fail (where, "must be \"nodesChanged\", \"usbInterface\" or \"hidInterface\"");
        order.push_back (known->second);
    }
    for (const auto step : { ArrivalStep::usbInterface, ArrivalStep::hidInterface })
        if (std::count (order.begin(), order.end(), step) != 1)
            fail ("arrivalOrder", "must name \"usbInterface\" and \"hidInterface\" once each");
    return order;
}

void readLanguage (const json& description, LanguageSettings& settings)
{
    if (description.contains ("language"))
        settings.language = languageAt (description["language"]);
    if (description.contains ("locales"))
    {
        const auto& locales = description["locales"];
        if (! locales.is_array())
            fail ("locales", "must be a list of texts");
        settings.locales.emplace();
        for (size_t i = 0; i < locales.size(); ++i)
            settings.locales->push_back (textAt (locales[i], "locales[" + std::to_string (i) + "]"));
    }
    if (description.contains ("localeEnumerationFails"))
        settings.enumerationFails = flagAt (description["localeEnumerationFails"], "localeEnumerationFails");
}
} // namespace

bool applyMachineDescription (const std::string& text, std::string* error)
{
    detail::MachineData machine;
    LanguageSettings language;
    std::optional<std::vector<ArrivalStep>> arrivalOrder;
    try
    {
        const json description = json::parse (text);
        onlyKeys (description, "machine description",
                  { "windows", "registry", "files", "waveOut", "directSound", "primarySoundDriver", "language",
                    "locales", "localeEnumerationFails", "arrivalOrder" });
        if (description.contains ("arrivalOrder"))
            arrivalOrder = arrivalOrderAt (description["arrivalOrder"]);
        if (description.contains ("windows"))
            readWindows (description["windows"], machine);
        if (description.contains ("registry"))
            readRegistry (description["registry"], machine);
        if (description.contains ("files"))
            readFiles (description["files"], machine);
        if (description.contains ("waveOut"))
            readWaveOut (description["waveOut"], machine);
        if (description.contains ("directSound"))
            readDirectSound (description["directSound"], machine);
        if (description.contains ("primarySoundDriver"))
            machine.primaryDriver = textAt (description["primarySoundDriver"], "primarySoundDriver");
        readLanguage (description, language);
    }
    catch (const std::exception& problem) // parse errors and DescriptionError alike
    {
        if (error != nullptr)
            *error = problem.what();
        return false;
    }

    detail::replaceMachine (std::move (machine));
    setArrivalOrder (std::move (arrivalOrder));
    useSystemLocale();
    if (language.language)
        setUserLanguage (*language.language);
    if (language.locales)
        setInstalledLocales (*language.locales);
    if (language.enumerationFails)
        setLocaleEnumerationFails (true);
    if (error != nullptr)
        error->clear();
    return true;
}
} // namespace bench
