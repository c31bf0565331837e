// The prefix keys that the service tests change, and the registry helpers around them.
#include "prefix_keys.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <vector>

namespace {

// Looked up in ntdll.dll at run time. The result is an NTSTATUS, 0 on success, which Status prints
// in hex.
typedef LONG(WINAPI *NtDeleteKeyFn)(HANDLE);
// Looked up in advapi32.dll at run time. The result is a Win32 error code, ERROR_SUCCESS on
// success.
typedef LONG(WINAPI *RegCopyTreeFn)(HKEY, LPCWSTR, HKEY);

// The mark on the backup key: a REG_DWORD, 1 if the key existed when it was saved and 0 if not.
// Only its presence makes the copy count as whole.
const WCHAR kWholeValue[] = L"Existed";

// The copied subtree sits under "Key", below the backup key, so the mark's value on the backup key
// stays apart from the copied values.
std::wstring Copy(const PrefixKey &key) { return std::wstring(key.backup) + L"\\Key"; }

// Any length; a control character, such as a NUL inside a name, is written as \xNN.
std::string Utf8(const std::wstring &text)
{
    // c is below 0x20 here, so c >> 4 is 0 or 1. A NUL is shown as \x00 and 0x1f as \x1f.
    const WCHAR hex[] = L"0123456789abcdef";
    std::wstring shown;
    for (WCHAR c : text) {
        if (c < 0x20)
            shown += std::wstring(L"\\x") + hex[c >> 4] + hex[c & 15];
        else
            shown += c;
    }
    // The first call passes no buffer and returns the byte count needed. The explicit length means
    // no terminator is counted. Empty text gives 0 here and returns an empty string.
    int cb = WideCharToMultiByte(CP_UTF8, 0, shown.data(), (int)shown.size(), NULL, 0, NULL, NULL);
    if (cb <= 0)
        return std::string();
    std::string utf8(cb, '\0');
    WideCharToMultiByte(CP_UTF8, 0, shown.data(), (int)shown.size(), &utf8[0], cb, NULL, NULL);
    return utf8;
}

std::string Error(LONG code) { return "error " + std::to_string(code); }

std::string Status(LONG status)
{
    // 32 bytes hold "status 0x", eight hex digits and the NUL. For example, -1073741790 prints as
    // "status 0xc0000022".
    char text[32];
    snprintf(text, sizeof text, "status 0x%08lx", (unsigned long)status);
    return text;
}

// Says what a call on a key met; false, for the caller to return.
bool Met(std::string *failure, const char *call, HKEY root, const std::wstring &path,
         const std::string &result)
{
    // Only the two hives that the prefix keys use get a prefix. Any other root shows the bare
    // path.
    const char *hive = root == HKEY_LOCAL_MACHINE  ? "HKLM\\"
                       : root == HKEY_CURRENT_USER ? "HKCU\\"
                                                   : "";
    *failure = std::string(call) + " on " + hive + Utf8(path) + ": " + result;
    return false;
}

// Opens each subkey of the open key root\path in turn, links not followed, and hands it to
// visit(subkey, name, path); stops at the first failure.
template <typename Visit>
bool ForEachSubkey(HKEY key, HKEY root, const std::wstring &path, REGSAM access,
                   std::string *failure, Visit visit)
{
    // The longest subkey name in WCHARs, without its terminator, which is why one unit is added
    // below.
    DWORD longest = 0;
    LONG result = RegQueryInfoKeyW(key, NULL, NULL, NULL, NULL, &longest, NULL, NULL, NULL, NULL,
                                   NULL, NULL);
    if (result != ERROR_SUCCESS)
        return Met(failure, "RegQueryInfoKeyW", root, path, Error(result));
    // All names first: visit may delete the subkey, which renumbers the rest.
    std::vector<std::wstring> names;
    std::vector<WCHAR> name(longest + 1);
    for (DWORD i = 0;; i++) {
        DWORD cch = (DWORD)name.size();
        result = RegEnumKeyExW(key, i, name.data(), &cch, NULL, NULL, NULL, NULL);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS)
            return Met(failure, "RegEnumKeyExW", root, path, Error(result));
        // cch comes back without the terminator, so a name holding a NUL keeps all its units:
        // "ab\0cd" stays five units long.
        names.push_back(std::wstring(name.data(), cch));
    }
    for (const std::wstring &subkey : names) {
        const std::wstring subPath = path + L"\\" + subkey;
        HKEY sub;
        // REG_OPTION_OPEN_LINK opens a link key itself, not its target. A name holding a NUL
        // cannot be reached by this string, so it fails here with error 2.
        result = RegOpenKeyExW(key, subkey.c_str(), REG_OPTION_OPEN_LINK, access, &sub);
        if (result != ERROR_SUCCESS)
            return Met(failure, "RegOpenKeyExW", root, subPath, Error(result));
        // On false, visit has already written failure. The subkey is closed before returning on
        // either path.
        bool ok = visit(sub, subkey, subPath);
        RegCloseKey(sub);
        if (!ok)
            return false;
    }
    return true;
}

// Deletes the open key root\path after its subtree.
bool DeleteOpenKey(HKEY key, HKEY root, const std::wstring &path, NtDeleteKeyFn deleteKey,
                   std::string *failure)
{
    // Depth first: each subkey is opened with DELETE and emptied before it is deleted, and this
    // key goes last.
    bool emptied = ForEachSubkey(key, root, path, KEY_READ | DELETE, failure,
                                 [&](HKEY sub, const std::wstring &, const std::wstring &subPath) {
                                     return DeleteOpenKey(sub, root, subPath, deleteKey, failure);
                                 });
    if (!emptied)
        return false;
    // Deletes through the open handle, so the key that was opened as a link is the one deleted.
    LONG status = deleteKey(key);
    // Met always returns false, so this is true only for status 0.
    return status == 0 || Met(failure, "NtDeleteKey", root, path, Status(status));
}

// Adds the values and the subtree of the open key root\path to text.
bool AddKeyText(HKEY key, HKEY root, const std::wstring &path, std::string *text,
                std::string *failure)
{
    // The name length is in WCHARs without the terminator. The data length is in bytes.
    DWORD longestName = 0, longestData = 0;
    LONG result = RegQueryInfoKeyW(key, NULL, NULL, NULL, NULL, NULL, NULL, NULL, &longestName,
                                   &longestData, NULL, NULL);
    if (result != ERROR_SUCCESS)
        return Met(failure, "RegQueryInfoKeyW", root, path, Error(result));
    std::vector<WCHAR> name(longestName + 1);
    // The added element keeps each buffer at least one element long when every name or value is
    // empty.
    std::vector<BYTE> data(longestData + 1);
    for (DWORD i = 0;; i++) {
        // Reset on each pass, because RegEnumValueW overwrites them with the lengths of the value
        // just read.
        DWORD cch = (DWORD)name.size(), cb = (DWORD)data.size(), type = 0;
        result = RegEnumValueW(key, i, name.data(), &cch, NULL, &type, data.data(), &cb);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS)
            return Met(failure, "RegEnumValueW", root, path, Error(result));
        *text += Utf8(std::wstring(name.data(), cch)) + " type " + std::to_string(type) + ":";
        for (DWORD j = 0; j < cb; j++)
            *text += " " + std::to_string(data[j]);
        *text += "\n";
    }
    // Subkeys follow the values, each wrapped in "[name]" and "[end]", so two trees that differ
    // only in nesting read differently.
    return ForEachSubkey(key, root, path, KEY_READ, failure,
                         [&](HKEY sub, const std::wstring &subkey, const std::wstring &subPath) {
                             *text += "[" + Utf8(subkey) + "]\n";
                             if (!AddKeyText(sub, root, subPath, text, failure))
                                 return false;
                             *text += "[end]\n";
                             return true;
                         });
}

}  // namespace

// The fields in order: id, root, path, backup, probe subkey, probe value name and probe data.
const PrefixKey kPrintersKey = {
    "printers", HKEY_LOCAL_MACHINE, PRINTERS_KEY, L"SOFTWARE\\WatchpostTestSaved.Printers",
    L"Probe Printer\\DsSpooler", L"printerName", L"Probe Printer"};
const PrefixKey kAppDefaultsKey = {
    "appdefaults", HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\Watchpost.exe",
    L"Software\\WatchpostTestSaved.AppDefaults", L"DllOverrides", L"winspool.drv", L"builtin"};

// Gives a backup location of its own, so the killed-run test's copy never meets the copy that the
// run it kills leaves under key.backup.
PrefixKey AroundKilledRun(const PrefixKey &key)
{
    PrefixKey around = key;
    around.backup = key.root == HKEY_LOCAL_MACHINE ? L"SOFTWARE\\WatchpostTestSaved.KilledRunPrinters"
                                                   : L"Software\\WatchpostTestSaved.KilledRunAppDefaults";
    return around;
}

// Opened without REG_OPTION_OPEN_LINK, so a link counts only when its target opens.
bool KeyExists(HKEY root, const std::wstring &path)
{
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool DeleteKeyTree(HKEY root, const std::wstring &path, std::string *failure)
{
    NtDeleteKeyFn deleteKey =
        (NtDeleteKeyFn)(void *)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey");
    if (!deleteKey) {
        *failure = "ntdll.dll has no NtDeleteKey";
        return false;
    }
    HKEY key;
    LONG opened = RegOpenKeyExW(root, path.c_str(), REG_OPTION_OPEN_LINK, KEY_READ | DELETE, &key);
    // A key that is not there counts as deleted.
    if (opened == ERROR_FILE_NOT_FOUND)
        return true;
    if (opened != ERROR_SUCCESS)
        return Met(failure, "RegOpenKeyExW", root, path, Error(opened));
    bool deleted = DeleteOpenKey(key, root, path, deleteKey, failure);
    RegCloseKey(key);
    return deleted;
}

bool CopyKeyTree(HKEY root, const std::wstring &from, const std::wstring &to,
                 std::string *failure)
{
    RegCopyTreeFn copyTree =
        (RegCopyTreeFn)(void *)GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "RegCopyTreeW");
    if (!copyTree) {
        *failure = "advapi32.dll has no RegCopyTreeW";
        return false;
    }
    HKEY source, target;
    // Opened without the link option, so a link source is followed to its target.
    LONG result = RegOpenKeyExW(root, from.c_str(), 0, KEY_READ, &source);
    if (result != ERROR_SUCCESS)
        return Met(failure, "RegOpenKeyExW", root, from, Error(result));
    // Records which step failed, so the failure names either RegCreateKeyExW or RegCopyTreeW.
    const char *call = "RegCreateKeyExW";
    // This also opens a key that already exists, so the copy lands on top of whatever is already
    // at to.
    result = RegCreateKeyExW(root, to.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &target, NULL);
    if (result == ERROR_SUCCESS) {
        call = "RegCopyTreeW";
        // A NULL subkey copies the whole subtree of source.
        result = copyTree(source, NULL, target);
        RegCloseKey(target);
    }
    RegCloseKey(source);
    return result == ERROR_SUCCESS || Met(failure, call, root, to, Error(result));
}

SavedKey::SavedKey(const PrefixKey &key) : m_key(key)
{
    // A copy that a killed run left is put back first. Save runs only if that worked; otherwise
    // m_saved is false and the destructor does nothing.
    m_saved = PutBack(key, &m_failure) && Save();
}

SavedKey::~SavedKey()
{
    std::string failure;
    // Only a key that was saved here is put back, from the copy that Save made.
    if (m_saved && !PutBack(m_key, &failure))
        ADD_FAILURE() << "the key was not put back: " << failure;
}

bool SavedKey::PutBack(const PrefixKey &key, std::string *failure)
{
    HKEY backup;
    LONG result = RegOpenKeyExW(key.root, key.backup, 0, KEY_READ | KEY_SET_VALUE, &backup);
    // No backup key means no copy waits.
    if (result == ERROR_FILE_NOT_FOUND)
        return true;
    if (result != ERROR_SUCCESS)
        return Met(failure, "RegOpenKeyExW", key.root, key.backup, Error(result));
    DWORD existed = 0, cb = sizeof existed, type = 0;
    // The mark counts only as a REG_DWORD that fits in cb's 4 bytes. A missing mark leaves whole
    // false.
    bool whole = RegQueryValueExW(backup, kWholeValue, NULL, &type, (BYTE *)&existed, &cb) ==
                     ERROR_SUCCESS && type == REG_DWORD;
    bool ok = true;
    if (whole) {
        // A key not emptied first would take the copy on top of what it holds.
        ok = DeleteKeyTree(key.root, key.path, failure) &&
             (!existed || CopyKeyTree(key.root, Copy(key), key.path, failure));
        // The mark goes first: a copy half deleted is never taken for a whole one.
        if (ok) {
            result = RegDeleteValueW(backup, kWholeValue);
            if (result != ERROR_SUCCESS)
                ok = Met(failure, "RegDeleteValueW", key.root, key.backup, Error(result));
        }
    }
    RegCloseKey(backup);
    // Without the mark, the backup is a half copy and is deleted. If ok is false, the backup stays
    // for the next put-back.
    return ok && DeleteKeyTree(key.root, key.backup, failure);
}

bool SavedKey::Save()
{
    HKEY backup;
    LONG result = RegCreateKeyExW(m_key.root, m_key.backup, 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                  &backup, NULL);
    if (result != ERROR_SUCCESS)
        return Met(&m_failure, "RegCreateKeyExW", m_key.root, m_key.backup, Error(result));
    // Stored as 1 or 0 so that PutBack knows whether to copy the key back or only delete it.
    DWORD existed = KeyExists(m_key.root, m_key.path) ? 1 : 0;
    bool ok = !existed || CopyKeyTree(m_key.root, m_key.path, Copy(m_key), &m_failure);
    if (ok) {
        // The mark is written last, only once the copy is complete.
        result = RegSetValueExW(backup, kWholeValue, 0, REG_DWORD, (const BYTE *)&existed,
                                sizeof existed);
        if (result != ERROR_SUCCESS)
            ok = Met(&m_failure, "RegSetValueExW", m_key.root, m_key.backup, Error(result));
    }
    RegCloseKey(backup);
    // A copy not taken for whole is deleted by the next put-back, if not here.
    std::string left;
    // On failure the half copy is deleted. If that fails too, both messages are joined with "; ".
    if (!ok && !DeleteKeyTree(m_key.root, m_key.backup, &left))
        m_failure += "; " + left;
    return ok;
}

bool PutBackPrefixKeys(const std::string &id, std::string *failure)
{
    const PrefixKey keys[] = {kPrintersKey, kAppDefaultsKey};
    std::vector<PrefixKey> chosen;
    for (const PrefixKey &key : keys) {
        // An empty id chooses every key. An id matching none chooses nothing, and the call returns
        // true.
        if (id.empty() || id == key.id)
            chosen.push_back(key);
    }
    // The keys kept around a killed run come last, only when id is empty, so their older state
    // ends up in the registry.
    for (const PrefixKey &key : keys) {
        if (id.empty())
            chosen.push_back(AroundKilledRun(key));
    }
    // Every chosen key is tried, even after one fails. Each failure goes on a line of its own.
    failure->clear();
    for (const PrefixKey &key : chosen) {
        std::string met;
        if (!SavedKey::PutBack(key, &met))
            *failure += (failure->empty() ? "" : "\n") + met;
    }
    return failure->empty();
}

bool KeyText(HKEY root, const std::wstring &path, std::string *text, std::string *failure)
{
    text->clear();
    HKEY key;
    // The link option makes a link key read as itself, not as its target.
    LONG opened = RegOpenKeyExW(root, path.c_str(), REG_OPTION_OPEN_LINK, KEY_READ, &key);
    if (opened == ERROR_FILE_NOT_FOUND) {
        *text = "absent";
        return true;
    }
    if (opened != ERROR_SUCCESS)
        return Met(failure, "RegOpenKeyExW", root, path, Error(opened));
    bool read = AddKeyText(key, root, path, text, failure);
    RegCloseKey(key);
    return read;
}
