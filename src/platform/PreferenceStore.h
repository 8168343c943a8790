// The persistent key-value store behind the application's preferences.
//
// Values are texts stored under the application's identifier in a key file,
//   <user config folder>/com.mirrin.project/preferences.ini, group [Preferences],
// where the user config folder is $XDG_CONFIG_HOME or ~/.config. Writing replaces the
// file atomically and keeps every other key in it. Used by one thread.
#pragma once

#include <string>

// The identifier the preferences are stored under.
extern const char* const kPreferenceDomain;

// The file in use: the one set by set_preference_file, else the default location.
std::string GetPreferenceFile();

// Redirects the store to strPath (tests, portable installs); an empty path restores the
// default location.
void set_preference_file(const std::string& strPath);

// True and the stored text when strKey has a value; false when it has none or the file
// is missing or unreadable.
bool ReadPreferenceValue(const std::string& strKey, std::string* pValue);

// Stores strValue under strKey, creating the folder and the file as needed. Returns 0,
// or 2035 when the file cannot be written (the previous file is then left as it was).
int WritePreferenceValue(const std::string& strKey, const std::string& strValue);
