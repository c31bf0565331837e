// Keys of the Wine prefix that the service tests change: where each one's copy waits until it
// is put back, and the registry helpers that save, delete and put them back.
#pragma once

#include <windows.h>

#include <string>

#define PRINTERS_KEY L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers"

// A key of the prefix that tests change, where its copy waits until it is put back, and a
// value that the killed-run test gives it beforehand.
struct PrefixKey {
    const char *id;
    HKEY root;
    const WCHAR *path;
    const WCHAR *backup;
    const WCHAR *probeSubkey, *probeName, *probeData;
};

extern const PrefixKey kPrintersKey;
extern const PrefixKey kAppDefaultsKey;

// The same keys, saved aside by the killed-run test around the runs it kills.
PrefixKey AroundKilledRun(const PrefixKey &key);

bool KeyExists(HKEY root, const std::wstring &path);

// The helpers below return false when a registry call failed, and failure then says which
// call, on which key, and what it returned.

// Deletes a key with its subtree; a registry link is deleted itself, not followed. A key that
// is not there counts as deleted.
bool DeleteKeyTree(HKEY root, const std::wstring &path, std::string *failure);

// Copies a key with its subtree to a new place.
bool CopyKeyTree(HKEY root, const std::wstring &from, const std::wstring &to,
                 std::string *failure);

// A key of the prefix, put back as it was when a test began. Its copy waits under the backup
// key until it is put back, taken as whole only once the last value is written. So a run that
// was killed leaves the copy, and the next one first puts that back, then takes its own.
// A key not put back at the end fails the test.
class SavedKey {
public:
    explicit SavedKey(const PrefixKey &key);
    ~SavedKey();
    SavedKey(const SavedKey &) = delete;
    SavedKey &operator=(const SavedKey &) = delete;
    bool Saved() const { return m_saved; }
    const std::string &Failure() const { return m_failure; }

    // Puts the key back from a whole copy, if one waits. A key that cannot be emptied first
    // is left as it is, and the copy still waits.
    static bool PutBack(const PrefixKey &key, std::string *failure);

private:
    bool Save();

    PrefixKey m_key;
    bool m_saved;
    std::string m_failure;
};

// Puts back what killed runs left of the key with the given id, or of every key (id empty):
// the tests' copies first, then those the killed-run test keeps around them.
bool PutBackPrefixKeys(const std::string &id, std::string *failure);

// The key's subtree as text, values in full, links not followed; "absent" when there is no key.
bool KeyText(HKEY root, const std::wstring &path, std::string *text, std::string *failure);
inline bool KeyText(const PrefixKey &key, std::string *text, std::string *failure)
{
    return KeyText(key.root, key.path, text, failure);
}
