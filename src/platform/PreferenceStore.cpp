/*
 * Reads and writes single text values in the [Preferences] group of a GLib key file, at the path
 * set by set_preference_file or else under the user config folder. Every read and write reloads
 * the file through LoadStore, so no parsed contents are kept between calls. A write loads the
 * whole file, sets one key and saves it back, keeping the other keys and the comments.
 */
#include "platform/PreferenceStore.h"

#include "foundation/Status.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <memory>

const char* const kPreferenceDomain = "com.mirrin.project";

namespace {

const char* const kGroup = "Preferences";
const char* const kFileName = "preferences.ini";

// The module's one state block, written only by set_preference_file.
struct PreferenceStoreState {
    std::string strFile; // empty: the default location
};
// An empty strFile makes GetPreferenceFile build the default path on each call.
PreferenceStoreState s_store;

struct KeyFileFree {
    void operator()(GKeyFile* p) const { g_key_file_free(p); }
};
struct GFree {
    void operator()(void* p) const { g_free(p); }
};
struct ErrorFree {
    void operator()(GError* p) const { g_error_free(p); }
};
typedef std::unique_ptr<GKeyFile, KeyFileFree> KeyFilePtr;
typedef std::unique_ptr<char, GFree> GCharPtr;

// Loads the store; an absent or unparsable file gives an empty key file.
KeyFilePtr LoadStore(const std::string& strFile, bool* pExisted)
{
    KeyFilePtr pKeyFile(g_key_file_new());
    GError* pRaw = nullptr;
    const bool bLoaded = g_key_file_load_from_file(pKeyFile.get(), strFile.c_str(),
                                                   G_KEY_FILE_KEEP_COMMENTS, &pRaw) != FALSE;
    // Owns any load error so it is freed on return; its details are not used.
    std::unique_ptr<GError, ErrorFree> pError(pRaw);
    if (pExisted)
        *pExisted = bLoaded;
    // A failed load is replaced by a fresh key file, so a missing or unparsable file reads as
    // having no keys.
    if (!bLoaded)
        pKeyFile.reset(g_key_file_new());
    return pKeyFile;
}

} // namespace

std::string GetPreferenceFile()
{
    if (!s_store.strFile.empty())
        return s_store.strFile;
    GCharPtr pPath(
        g_build_filename(g_get_user_config_dir(), kPreferenceDomain, kFileName, nullptr));
    return std::string(pPath.get());
}

void set_preference_file(const std::string& strPath)
{
    s_store.strFile = strPath;
}

bool ReadPreferenceValue(const std::string& strKey, std::string* pValue)
{
    KeyFilePtr pKeyFile = LoadStore(GetPreferenceFile(), nullptr);
    GError* pRaw = nullptr;
    // Null when the group or key is absent; GCharPtr frees the returned copy.
    GCharPtr pText(g_key_file_get_string(pKeyFile.get(), kGroup, strKey.c_str(), &pRaw));
    std::unique_ptr<GError, ErrorFree> pError(pRaw);
    if (!pText)
        return false;
    if (pValue)
        *pValue = pText.get();
    return true;
}

int WritePreferenceValue(const std::string& strKey, const std::string& strValue)
{
    const std::string strFile = GetPreferenceFile();
    GCharPtr pFolder(g_path_get_dirname(strFile.c_str()));
    // Makes any missing folders with owner-only permissions; an existing folder is not an error.
    if (g_mkdir_with_parents(pFolder.get(), 0700) != 0)
        return kStatusSystemError;

    // Keep whatever else the file holds; g_key_file_save_to_file writes a temporary file
    // and renames it, so a failed write leaves the old file whole.
    KeyFilePtr pKeyFile = LoadStore(strFile, nullptr);
    // Creates the group if absent and overwrites an existing value for strKey.
    g_key_file_set_string(pKeyFile.get(), kGroup, strKey.c_str(), strValue.c_str());
    GError* pRaw = nullptr;
    const bool bSaved = g_key_file_save_to_file(pKeyFile.get(), strFile.c_str(), &pRaw) != FALSE;
    std::unique_ptr<GError, ErrorFree> pError(pRaw);
    return bSaved ? 0 : kStatusSystemError;
}
