// The settings of the window: which store keeps them, the settings file's text, and the one
// notice of a store that cannot be written. The system's stores are in the backends.

#include "controls/settings.h"

#include "controls/application.h"
#include "platform/file_names.h"
#include "platform/read_file.h"
#include "platform/safe_write.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

/// The largest settings file read: a few lines are expected.
constexpr std::int64_t MaxSettingsBytes = 1 << 20;

struct IniLine
{
    std::string_view text;   // without its line end
    std::string_view ending; // "\r\n", "\n" or "" for the last line
};

std::vector<IniLine> linesOf(std::string_view text)
{
    std::vector<IniLine> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        const std::size_t taken = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view ending = text.substr(line.size(), taken - line.size());
        if (!ending.empty() && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            ending = text.substr(line.size(), taken - line.size());
        }
        lines.push_back({line, ending});
        text.remove_prefix(taken);
    }
    return lines;
}

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

/// A key split into its section ("" before the first) and its name.
struct KeyParts
{
    std::string_view section;
    std::string_view name;
};

KeyParts partsOf(std::string_view key)
{
    const std::size_t slash = key.rfind('/');
    if (slash == std::string_view::npos)
        return {{}, key};
    return {key.substr(0, slash), key.substr(slash + 1)};
}

/// The section that a line opens, if it does.
std::optional<std::string_view> sectionOf(std::string_view line)
{
    line = trimmed(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return std::nullopt;
    return trimmed(line.substr(1, line.size() - 2));
}

/// Where key's line is (its index), where its section ends (the index after its last line that
/// is not blank) and whether the section is there at all.
struct KeyPlace
{
    std::optional<std::size_t> line;
    std::optional<std::size_t> sectionEnd;
};

KeyPlace placeOf(const std::vector<IniLine> &lines, std::string_view key)
{
    const KeyParts parts = partsOf(key);
    KeyPlace place;
    std::string_view section;
    // The first line may carry the byte order mark of an editor.
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i].text;
        if (i == 0 && line.starts_with(mark))
            line.remove_prefix(mark.size());
        if (const auto opened = sectionOf(line)) {
            section = *opened;
            // An empty section still takes its entries.
            if (!place.sectionEnd && SameNameIgnoringCase(section, parts.section))
                place.sectionEnd = i + 1;
            continue;
        }
        if (!SameNameIgnoringCase(section, parts.section))
            continue;
        if (!trimmed(line).empty())
            place.sectionEnd = i + 1;
        else if (!place.sectionEnd && parts.section.empty())
            place.sectionEnd = i;
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos && !place.line &&
            SameNameIgnoringCase(trimmed(line.substr(0, equals)), parts.name))
            place.line = i;
    }
    return place;
}

/// The text of a settings file; none when it cannot be read.
std::optional<std::string> readSettingsFile(const std::string &path)
{
    InputFile file(path);
    if (!file.isOpen() || file.size() > MaxSettingsBytes)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(file.size()), '\0');
    if (!file.readAll(text.data(), text.size()).ok())
        return std::nullopt;
    return text;
}

/// The settings of this run, their store picked at their first use.
ProgramSettings &programSettings()
{
    static ProgramSettings settings(SettingsStoreOf(Application::ExeName()));
    return settings;
}

} // namespace

SettingsStore SettingsStoreOf(const std::string &exeName)
{
    // Without the program's own path, a relative name would look in the current folder.
    if (exeName.empty())
        return {};
    // Beside the program, with its own separator.
    const std::string file =
        exeName.substr(0, exeName.size() - NameOf(exeName).size()) + PortableSettingsName;
    return PathExists(file) ? SettingsStore{file} : SettingsStore{};
}

std::optional<std::string> IniValue(const std::string &text, const std::string &key)
{
    const std::vector<IniLine> lines = linesOf(text);
    const KeyPlace place = placeOf(lines, key);
    if (!place.line)
        return std::nullopt;
    // Blanks after '=' are the writer's layout: a kept folder is an absolute path.
    const std::string_view line = lines[*place.line].text;
    std::string_view value = line.substr(line.find('=') + 1);
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    return std::string(value);
}

std::string WithIniValue(const std::string &text, const std::string &key, const std::string &value)
{
    const std::vector<IniLine> lines = linesOf(text);
    const KeyPlace place = placeOf(lines, key);
    const KeyParts parts = partsOf(key);
    const std::string_view newline = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const std::string entry = std::string(parts.name) + "=" + value;
    std::string result;
    const auto add = [&](std::string_view line) {
        result += line;
        result += newline;
    };
    // A section at the end, or a name before the first section at the start.
    const bool newSection = !place.line && !place.sectionEnd;
    if (newSection && parts.section.empty())
        add(entry);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (place.line == i) {
            result += entry;
        } else {
            if (!place.line && place.sectionEnd == i)
                add(entry);
            result += lines[i].text;
        }
        // The last line gets an end when something follows it.
        const bool more = i + 1 < lines.size() || (!place.line && place.sectionEnd == i + 1) ||
                          (newSection && !parts.section.empty());
        result += lines[i].ending.empty() && more ? newline : lines[i].ending;
    }
    if (!place.line && place.sectionEnd == lines.size())
        add(entry);
    if (newSection && !parts.section.empty()) {
        add("[" + std::string(parts.section) + "]");
        add(entry);
    }
    return result;
}

std::optional<std::string> ReadStoredSetting(const SettingsStore &store, const std::string &key)
{
    if (store.iniFile.empty())
        return ReadSystemSetting(key);
    const std::optional<std::string> text = readSettingsFile(store.iniFile);
    return text ? IniValue(*text, key) : std::nullopt;
}

std::string WriteStoredSetting(const SettingsStore &store, const std::string &key,
                               const std::string &value)
{
    if (value.find_first_of("\r\n") != std::string::npos)
        return "the value holds a line break";
    if (store.iniFile.empty())
        return WriteSystemSetting(key, value);
    const std::optional<std::string> text = readSettingsFile(store.iniFile);
    if (!text)
        return "it cannot be read";
    if (IniValue(*text, key) == value)
        return {};
    const std::string changed = WithIniValue(*text, key, value);
    const FileResult written = WriteFileSafely(store.iniFile, {{changed.data(), changed.size()}});
    return written.ok() ? std::string() : written.reason;
}

std::string ProgramSettings::read(const std::string &key, const std::string &fallback) const
{
    return ReadStoredSetting(store_, key).value_or(fallback);
}

std::string ProgramSettings::write(const std::string &key, const std::string &value)
{
    const std::string why = WriteStoredSetting(store_, key, value);
    if (why.empty() || told_)
        return {};
    told_ = true;
    return (store_.iniFile.empty() ? std::string("The settings cannot be kept")
                                   : "The settings file " + store_.iniFile + " cannot be written") +
           " (" + why + "); the folders used are not remembered.";
}

namespace Application {

std::string ReadSetting(const std::string &key, const std::string &fallback)
{
    return programSettings().read(key, fallback);
}

std::string WriteSetting(const std::string &key, const std::string &value)
{
    return programSettings().write(key, value);
}

} // namespace Application
