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

// Deletes a key with its subtree; a registry link is deleted itself, not followed.
void DeleteKeyTree(HKEY root, const std::wstring &path);

// Copies a key with its subtree to a new place; false when anything failed.
bool CopyKeyTree(HKEY root, const std::wstring &from, const std::wstring &to);

// A key of the prefix, put back as it was when a test began. Its copy waits under the backup
// key until it is put back, taken as whole only once the last value is written. So a run that
// was killed leaves the copy, and the next one first puts that back, then takes its own.
class SavedKey {
public:
    explicit SavedKey(const PrefixKey &key) : m_key(key) { m_saved = PutBack(key) && Save(); }
    ~SavedKey()
    {
        if (m_saved)
            PutBack(m_key);
    }
    SavedKey(const SavedKey &) = delete;
    SavedKey &operator=(const SavedKey &) = delete;
    bool Saved() const { return m_saved; }

    // Puts the key back from a whole copy, if one waits; false when it could not, and the
    // copy still waits.
    static bool PutBack(const PrefixKey &key);

private:
    bool Save();

    PrefixKey m_key;
    bool m_saved;
};

// Puts back what killed runs left of the key with the given id, or of every key: the tests'
// copies first, then those the killed-run test keeps around them.
bool PutBackPrefixKeys(const std::string &id = std::string());
