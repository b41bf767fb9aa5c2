// render-screen: draws the main component on one of its screens, in one
// language, into a PNG file, as the window would show it. No display and no
// controller are needed: the component runs on an empty machine, and the
// state, language and versions are put in place directly.
#include "UpdateFileBuilder.h"

#include "app/MainWindowFrame.h"
#include "bench/Locale.h"
#include "look/DefaultLookAndFeel.h"
#include "main/MainComponent.h"
#include "main/MainComponentProbe.h"
#include "text/TxtLoader.h"

#include <cerrno>
#include <cstdlib> // mkdtemp, setenv
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int kExitRendered = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The content size of the main window once its native title bar is on.
constexpr int kDefaultWidth = mainwindow::kContentWidth;
constexpr int kDefaultHeight = mainwindow::kContentHeight;
constexpr int kMaxSide = 4096;

constexpr int kDefaultDeviceVersion = 101;
constexpr int kDefaultFileVersion = 102;
constexpr int kMaxFileVersion = 999;
constexpr std::size_t kSectionSize = 64;

// Time for the progress bar's timer to pick up the value.
constexpr int kProgressSettleMs = 200;

// One locale per language of the tables, so that the language box lists all
// twelve, as on a machine with every language installed.
const std::vector<std::string> kAllLanguageLocales = {
    "00000409", "0000040C", "00000407", "0000040A", "00000410", "00000413",
    "00000419", "00000816", "00000804", "00000404", "00000412", "00000411",
};

std::string usageText()
{
    return "usage: render-screen --screen NAME --language 0-11 --out FILE.png\n"
    "                     [--device-version N] [--file-version 1-999] [--progress X]\n"
    "                     [--size WxH] [--machine-locales]\n"
    "  NAME: language, not-recognized, ready, updating, finished, failed or bad-file\n"
    "  --device-version  the controller's firmware version shown (default 101, -1 for none)\n"
    "  --file-version    the update file's version (default 102)\n"
    "  --progress        the progress bar's fraction, 0 to 1 (default 0)\n"
    "  --size            the component's size (default "
           + std::to_string (kDefaultWidth) + "x" + std::to_string (kDefaultHeight) + ", the window's content)\n"
    "  --machine-locales list in the language box only the languages this machine has\n";
}

struct Options
{
    int state = StateSelectLanguage;
    bool badFile = false;
    int language = -1;
    int deviceVersion = kDefaultDeviceVersion;
    int fileVersion = kDefaultFileVersion;
    double progress = 0.0;
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    bool machineLocales = false;
    std::string out;
};

int usage (const std::string& problem)
{
    std::cerr << "render-screen: " << problem << "\n" << usageText();
    return kExitUsage;
}

bool parseInt (const std::string& text, long min, long max, int& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol (text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < min || parsed > max)
        return false;
    value = static_cast<int> (parsed);
    return true;
}

bool parseFraction (const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod (text.c_str(), &end);
    if (errno != 0 || *end != '\0' || ! (parsed >= 0.0 && parsed <= 1.0))
        return false;
    value = parsed;
    return true;
}

bool parseSize (const std::string& text, int& width, int& height)
{
    const auto x = text.find ('x');
    return x != std::string::npos && parseInt (text.substr (0, x), 1, kMaxSide, width)
           && parseInt (text.substr (x + 1), 1, kMaxSide, height);
}

bool parseScreen (const std::string& name, Options& options)
{
    static const std::map<std::string, int> states = {
        { "language", StateSelectLanguage }, { "not-recognized", StateNotRecognized },
        { "ready", StateReady },             { "updating", StateUpdating },
        { "finished", StateFinished },       { "failed", StateFailed },
        { "bad-file", StateReady },
    };
    const auto found = states.find (name);
    if (found == states.end())
        return false;
    options.state = found->second;
    options.badFile = name == "bad-file";
    return true;
}

// 0 when the options are complete, else the exit code of the usage error.
int parseOptions (int argc, char** argv, Options& options)
{
    bool haveScreen = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--machine-locales")
        {
            options.machineLocales = true;
            continue;
        }
        if (i + 1 >= argc)
            return usage ("missing value for " + option);
        const std::string value = argv[++i];

        bool ok = true;
        if (option == "--screen")
            ok = haveScreen = parseScreen (value, options);
        else if (option == "--language")
            ok = parseInt (value, 0, languages::kCount - 1, options.language);
        else if (option == "--device-version")
            ok = parseInt (value, -1, 9999, options.deviceVersion);
        else if (option == "--file-version")
            ok = parseInt (value, 1, kMaxFileVersion, options.fileVersion);
        else if (option == "--progress")
            ok = parseFraction (value, options.progress);
        else if (option == "--size")
            ok = parseSize (value, options.width, options.height);
        else if (option == "--out")
            options.out = value;
        else
            return usage ("unknown option " + option);
        if (! ok)
            return usage ("bad value for " + option + ": " + value);
    }
    if (! haveScreen)
        return usage ("--screen is required");
    if (options.language < 0)
        return usage ("--language is required");
    if (options.out.empty())
        return usage ("--out is required");
    return 0;
}

// A folder that holds a sound update file of the given version, or nothing
// for the bad-file screen; removed again with the object.
class UpdateFolder
{
public:
    UpdateFolder (bool withValidFile, int version) : folder (makeUniqueFolder())
    {
        created = folder != juce::File();
        if (! created || ! withValidFile)
            return;
        updfile::FileLayout layout;
        updfile::setVersion (layout, version);
        for (std::size_t k = 0; k < layout.sections.size(); ++k)
            layout.sections[k].data = updfile::patternData (kSectionSize, static_cast<uint32_t> (k + 1));
        written = updfile::writeBytes (
            folder.getChildFile (MainComponent::kUpdateFileName).getFullPathName().toStdString(),
            updfile::buildUpdateFile (layout));
    }
    ~UpdateFolder()
    {
        if (created)
            folder.deleteRecursively();
    }

    bool isReady (bool withValidFile) const { return created && (written || ! withValidFile); }

    // Renders may run side by side: each gets a folder of its own.
    static juce::File makeUniqueFolder()
    {
        auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("render-screen-XXXXXX")
                        .getFullPathName()
                        .toStdString();
        return mkdtemp (&path[0]) != nullptr ? juce::File (juce::String (path)) : juce::File();
    }

    const juce::File folder;

private:
    bool created = false;
    bool written = false;
};

bool writePng (const juce::Image& image, const std::string& path)
{
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (! stream.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream) && (stream.flush(), stream.getStatus().wasOk());
}

int render (const Options& options)
{
    const bool validFile = ! options.badFile;
    UpdateFolder updateFolder (validFile, options.fileVersion);
    if (! updateFolder.isReady (validFile))
    {
        std::cerr << "render-screen: cannot write an update file in " << updateFolder.folder.getFullPathName() << "\n";
        return kExitFailed;
    }

    MainComponentSeams seams;
    seams.updateFolder = updateFolder.folder;
    seams.requestQuit = [] {};
    MainComponent component (seams);
    if (MainComponentProbe::fileValid (component) != (validFile ? 1 : 0))
    {
        std::cerr << "render-screen: the component did not take the update file as expected\n";
        return kExitFailed;
    }

    TxtLoader::getInstance()->setLanguage (options.language);
    MainComponentProbe::setDeviceFirmware (component, options.deviceVersion);
    if (options.state != StateSelectLanguage)
        component.setState (options.state);
    component.setVisible (true);
    component.setSize (options.width, options.height);
    component.resized(); // also when the size did not change: the screen of the final state and language

    if (options.state == StateUpdating)
    {
        MainComponentProbe::setProgress (component, options.progress);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (kProgressSettleMs);
    }

    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    if (! writePng (image, options.out))
    {
        std::cerr << "render-screen: cannot write " << options.out << "\n";
        return kExitFailed;
    }
    return kExitRendered;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (const int problem = parseOptions (argc, argv, options))
        return problem;

    if (! options.machineLocales)
        bench::setInstalledLocales (kAllLanguageLocales);
    // A screen drawn the same on every machine: no controller of the host's
    // takes part, as none of the simulated PC's is plugged.
    ::setenv ("STANDIN_DEVICES", "bench", 0);

    juce::ScopedJuceInitialiser_GUI framework;
    DefaultLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    const int result = render (options);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return result;
}
