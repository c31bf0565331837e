// The prefix keys that the service tests change, and the registry helpers around them.
#include "prefix_keys.h"

#include <vector>

namespace {

const WCHAR kWholeValue[] = L"Existed";

std::wstring Copy(const PrefixKey &key) { return std::wstring(key.backup) + L"\\Key"; }

}  // namespace

const PrefixKey kPrintersKey = {
    "printers", HKEY_LOCAL_MACHINE, PRINTERS_KEY, L"SOFTWARE\\WatchpostTestSaved.Printers",
    L"Probe Printer\\DsSpooler", L"printerName", L"Probe Printer"};
const PrefixKey kAppDefaultsKey = {
    "appdefaults", HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\Watchpost.exe",
    L"Software\\WatchpostTestSaved.AppDefaults", L"DllOverrides", L"winspool.drv", L"builtin"};

PrefixKey AroundKilledRun(const PrefixKey &key)
{
    PrefixKey around = key;
    around.backup = key.root == HKEY_LOCAL_MACHINE ? L"SOFTWARE\\WatchpostTestSaved.KilledRunPrinters"
                                                   : L"Software\\WatchpostTestSaved.KilledRunAppDefaults";
    return around;
}

bool KeyExists(HKEY root, const std::wstring &path)
{
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void DeleteKeyTree(HKEY root, const std::wstring &path)
{
    typedef LONG(WINAPI * NtDeleteKeyFn)(HANDLE);
    NtDeleteKeyFn deleteKey =
        (NtDeleteKeyFn)(void *)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey");
    HKEY key;
    if (!deleteKey || RegOpenKeyExW(root, path.c_str(), REG_OPTION_OPEN_LINK, KEY_READ | DELETE,
                                    &key) != ERROR_SUCCESS)
        return;
    std::vector<std::wstring> subkeys;
    WCHAR name[256];
    DWORD cch = 256;
    for (DWORD i = 0; RegEnumKeyExW(key, i, name, &cch, NULL, NULL, NULL, NULL) == ERROR_SUCCESS;
         i++, cch = 256)
        subkeys.push_back(name);
    for (const std::wstring &subkey : subkeys)
        DeleteKeyTree(root, path + L"\\" + subkey);
    deleteKey(key);
    RegCloseKey(key);
}

bool CopyKeyTree(HKEY root, const std::wstring &from, const std::wstring &to)
{
    typedef LONG(WINAPI * RegCopyTreeFn)(HKEY, LPCWSTR, HKEY);
    RegCopyTreeFn copyTree =
        (RegCopyTreeFn)(void *)GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "RegCopyTreeW");
    HKEY source, target;
    if (!copyTree || RegOpenKeyExW(root, from.c_str(), 0, KEY_READ, &source) != ERROR_SUCCESS)
        return false;
    bool ok = false;
    if (RegCreateKeyExW(root, to.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &target, NULL) ==
        ERROR_SUCCESS) {
        ok = copyTree(source, NULL, target) == ERROR_SUCCESS;
        RegCloseKey(target);
    }
    RegCloseKey(source);
    return ok;
}

bool SavedKey::PutBack(const PrefixKey &key)
{
    HKEY backup;
    if (RegOpenKeyExW(key.root, key.backup, 0, KEY_READ | KEY_SET_VALUE, &backup) !=
        ERROR_SUCCESS)
        return true;
    DWORD existed = 0, cb = sizeof existed, type = 0;
    bool whole = RegQueryValueExW(backup, kWholeValue, NULL, &type, (BYTE *)&existed, &cb) ==
                     ERROR_SUCCESS && type == REG_DWORD;
    bool ok = true;
    if (whole) {
        DeleteKeyTree(key.root, key.path);
        ok = !existed || CopyKeyTree(key.root, Copy(key), key.path);
        // The mark goes first: a copy half deleted is never taken for a whole one.
        if (ok)
            RegDeleteValueW(backup, kWholeValue);
    }
    RegCloseKey(backup);
    if (ok)
        DeleteKeyTree(key.root, key.backup);
    return ok;
}

bool SavedKey::Save()
{
    HKEY backup;
    if (RegCreateKeyExW(m_key.root, m_key.backup, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &backup,
                        NULL) != ERROR_SUCCESS)
        return false;
    DWORD existed = KeyExists(m_key.root, m_key.path) ? 1 : 0;
    bool ok = !existed || CopyKeyTree(m_key.root, m_key.path, Copy(m_key));
    if (ok)
        ok = RegSetValueExW(backup, kWholeValue, 0, REG_DWORD, (const BYTE *)&existed,
                            sizeof existed) == ERROR_SUCCESS;
    RegCloseKey(backup);
    if (!ok)
        DeleteKeyTree(m_key.root, m_key.backup);
    return ok;
}

bool PutBackPrefixKeys(const std::string &id)
{
    const PrefixKey keys[] = {kPrintersKey, kAppDefaultsKey};
    bool ok = true;
    for (const PrefixKey &key : keys) {
        if (id.empty() || id == key.id)
            ok = SavedKey::PutBack(key) && ok;
    }
    for (const PrefixKey &key : keys) {
        if (id.empty())
            ok = SavedKey::PutBack(AroundKilledRun(key)) && ok;
    }
    return ok;
}
