#pragma once

#include <optional>
#include <string>
#include <utility>

// Where the settings of the window are kept, and the native stores behind it. Application's
// ReadSetting and WriteSetting use the store that SettingsStoreOf picks for the program's file.

/// The name of the settings file that makes a copy of the program portable.
inline constexpr const char *PortableSettingsName = "trelk-converter.ini";

/// A store of settings: the file iniFile, or the system's store for the user when it is empty
/// (the registry on Windows, Qt's settings file elsewhere).
struct SettingsStore
{
    std::string iniFile;
};

/// The store for the program at exeName: the settings file beside it when that exists,
/// else the system's store.
SettingsStore SettingsStoreOf(const std::string &exeName);

/// The value of key ("section/name") in store; none when unset or unreadable.
std::optional<std::string> ReadStoredSetting(const SettingsStore &store, const std::string &key);

/// Keeps value under key in store: "" when kept, else why not. A settings file is
/// rewritten whole in one step, its other lines kept as they were.
std::string WriteStoredSetting(const SettingsStore &store, const std::string &key,
                               const std::string &value);

/// The settings of one run of the window: its store, and whether the first failure to write it
/// has been told.
class ProgramSettings
{
public:
    explicit ProgramSettings(SettingsStore store)
        : store_(std::move(store))
    {}

    /// The value of key; fallback when unset.
    std::string read(const std::string &key, const std::string &fallback) const;
    /// Keeps value under key. The first failure returns a sentence for the status line that
    /// says why nothing is kept; everything else returns "".
    std::string write(const std::string &key, const std::string &value);

private:
    SettingsStore store_;
    bool told_ = false;
};

/// The value of key in the text of a settings file: lines "[section]" and "name=value",
/// key "section/name" (a key without '/' lives before the first section).
std::optional<std::string> IniValue(const std::string &text, const std::string &key);

/// The text with key set to value: its line replaced, else added at the end of its section,
/// else in a new section at the end; every other line kept.
std::string WithIniValue(const std::string &text, const std::string &key, const std::string &value);

/// The system's store, one file per backend: none when unset; "" when written, else why not.
std::optional<std::string> ReadSystemSetting(const std::string &key);
std::string WriteSystemSetting(const std::string &key, const std::string &value);
