// The prefix-key helpers on Wine's real registry, under a scratch key of this test's own that
// is deleted before and after each test.
#include <gtest/gtest.h>
#include <windows.h>
#include <winternl.h>

#include <string>

#include "prefix_keys.h"

namespace {

#define SCRATCH L"Software\\PrefixKeysTest"
#define TARGET SCRATCH L"\\Target"
#define NUL_PARENT TARGET L"\\Deep"

const HKEY kRoot = HKEY_CURRENT_USER;
// A key of the scratch, saved aside as the prefix keys are.
const PrefixKey kTargetKey = {"target", kRoot, TARGET, SCRATCH L"\\Saved", NULL, NULL, NULL};

bool MakeKey(const std::wstring &path, const std::wstring &value = L"Value",
             const std::wstring &data = L"x")
{
    HKEY key;
    if (RegCreateKeyExW(kRoot, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) !=
        ERROR_SUCCESS)
        return false;
    LONG set = RegSetValueExW(key, value.c_str(), 0, REG_SZ, (const BYTE *)data.c_str(),
                              (DWORD)(data.size() + 1) * sizeof(WCHAR));
    RegCloseKey(key);
    return set == ERROR_SUCCESS;
}

bool HasValue(const std::wstring &path, const WCHAR *value)
{
    HKEY key;
    if (RegOpenKeyExW(kRoot, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    LONG queried = RegQueryValueExW(key, value, NULL, NULL, NULL, NULL);
    RegCloseKey(key);
    return queried == ERROR_SUCCESS;
}

// A registry link to a key that does not exist.
bool MakeDanglingLink(const std::wstring &path)
{
    HKEY key;
    if (RegCreateKeyExW(kRoot, path.c_str(), 0, NULL, REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS, NULL, &key, NULL) != ERROR_SUCCESS)
        return false;
    const WCHAR target[] = L"\\Registry\\Machine\\Software\\PrefixKeysTestNowhere";
    LONG set = RegSetValueExW(key, L"SymbolicLinkValue", 0, REG_LINK, (const BYTE *)target,
                              sizeof target - sizeof(WCHAR));
    RegCloseKey(key);
    return set == ERROR_SUCCESS;
}

// A key under NUL_PARENT whose name holds a NUL: the registry lists it, but no path reaches
// it, so only ntdll's calls, given the whole name, make or delete it. Volatile, so a run
// killed before it was deleted leaves it no longer than the wineserver lives.
const WCHAR kNulName[] = L"ab\0cd";
const USHORT kNulNameLength = 5;
// What a helper that meets it says.
const char kNulKeyUnopened[] =
    "RegOpenKeyExW on HKCU\\Software\\PrefixKeysTest\\Target\\Deep\\ab\\x00cd: error 2";

typedef LONG(WINAPI *NtCreateKeyFn)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, ULONG,
                                    PUNICODE_STRING, ULONG, PULONG);
typedef LONG(WINAPI *NtDeleteKeyFn)(HANDLE);

// The key, made if need be, opened through its parent; NULL when that failed.
HANDLE OpenNulNamedKey(HKEY parent)
{
    NtCreateKeyFn createKey =
        (NtCreateKeyFn)(void *)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtCreateKey");
    UNICODE_STRING name;
    name.Buffer = (PWSTR)kNulName;
    name.Length = kNulNameLength * sizeof(WCHAR);
    name.MaximumLength = sizeof kNulName;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, 0, (HANDLE)parent, NULL);
    HANDLE key;
    if (!createKey ||
        createKey(&key, KEY_ALL_ACCESS, &attributes, 0, NULL, REG_OPTION_VOLATILE, NULL) != 0)
        return NULL;
    return key;
}

bool MakeNulNamedKey()
{
    HKEY parent;
    if (RegCreateKeyExW(kRoot, NUL_PARENT, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &parent, NULL) !=
        ERROR_SUCCESS)
        return false;
    HANDLE key = OpenNulNamedKey(parent);
    RegCloseKey(parent);
    if (!key)
        return false;
    CloseHandle(key);
    return true;
}

// Also one that a killed run left.
bool RemoveNulNamedKey()
{
    NtDeleteKeyFn deleteKey =
        (NtDeleteKeyFn)(void *)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey");
    HKEY parent;
    LONG opened = RegOpenKeyExW(kRoot, NUL_PARENT, 0, KEY_READ, &parent);
    if (opened == ERROR_FILE_NOT_FOUND)
        return true;
    if (!deleteKey || opened != ERROR_SUCCESS)
        return false;
    HANDLE key = OpenNulNamedKey(parent);
    RegCloseKey(parent);
    if (!key)
        return false;
    bool deleted = deleteKey(key) == 0;
    CloseHandle(key);
    return deleted;
}

class PrefixKeysTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Clear()); }
    void TearDown() override { Clear(); }

    static void Clear()
    {
        ASSERT_TRUE(RemoveNulNamedKey());
        std::string failure;
        ASSERT_TRUE(DeleteKeyTree(kRoot, SCRATCH, &failure)) << failure;
    }
};

struct DeleteCase {
    const char *name;
    bool (*make)();
    std::wstring path;
    std::string met;  // what the failure says; empty: the key is deleted
};

// A key is deleted whole, links and all, or the failure says which call on which key failed
// and the key stays.
TEST_F(PrefixKeysTest, DeleteKeyTreeDeletesAllOrSaysWhatItMet)
{
    const std::wstring tooLong = TARGET L"\\" + std::wstring(257, L'n');
    const DeleteCase cases[] = {
        {"a subtree with a dangling link",
         [] {
             return MakeKey(TARGET L"\\Sub\\Deeper") && MakeDanglingLink(TARGET L"\\Sub\\Link");
         },
         TARGET, ""},
        {"a subkey named with 256 units",
         [] { return MakeKey(TARGET L"\\" + std::wstring(256, L'k') + L"\\Deeper"); }, TARGET,
         ""},
        {"no key", [] { return MakeKey(SCRATCH); }, TARGET, ""},
        {"a subkey with a NUL in its name", [] { return MakeKey(TARGET) && MakeNulNamedKey(); },
         TARGET, kNulKeyUnopened},
        {"a name too long for the registry", [] { return MakeKey(TARGET); }, tooLong,
         "RegOpenKeyExW on HKCU\\Software\\PrefixKeysTest\\Target\\" + std::string(257, 'n') +
             ": error 87"},
    };
    for (const DeleteCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        std::string failure;
        bool deleted = DeleteKeyTree(kRoot, c.path, &failure);
        if (!c.met.empty()) {
            EXPECT_FALSE(deleted);
            EXPECT_EQ(failure, c.met);
            EXPECT_TRUE(KeyExists(kRoot, TARGET));
        } else {
            EXPECT_TRUE(deleted) << failure;
            EXPECT_FALSE(KeyExists(kRoot, c.path));
        }
        ASSERT_NO_FATAL_FAILURE(Clear());
    }
}

// A key that cannot be emptied is not put back on top of what it holds: the put-back says
// why, and the copy waits until the key can be emptied.
TEST_F(PrefixKeysTest, PutBackKeepsTheCopyWhileTheKeyCannotBeEmptied)
{
    ASSERT_TRUE(MakeKey(TARGET, L"Saved"));
    SavedKey saved(kTargetKey);
    ASSERT_TRUE(saved.Saved()) << saved.Failure();
    ASSERT_TRUE(MakeKey(TARGET, L"Changed"));
    ASSERT_TRUE(MakeNulNamedKey());
    HKEY target;
    ASSERT_EQ(RegOpenKeyExW(kRoot, TARGET, 0, KEY_SET_VALUE, &target), ERROR_SUCCESS);
    LONG deleted = RegDeleteValueW(target, L"Saved");
    RegCloseKey(target);
    ASSERT_EQ(deleted, ERROR_SUCCESS);

    std::string failure;
    EXPECT_FALSE(SavedKey::PutBack(kTargetKey, &failure));
    EXPECT_EQ(failure, kNulKeyUnopened);
    EXPECT_FALSE(HasValue(TARGET, L"Saved")) << "copied on top of what the key holds";
    EXPECT_TRUE(HasValue(TARGET, L"Changed"));
    EXPECT_TRUE(HasValue(kTargetKey.backup, L"Existed")) << "the copy is no longer whole";

    ASSERT_TRUE(RemoveNulNamedKey());
    EXPECT_TRUE(SavedKey::PutBack(kTargetKey, &failure)) << failure;
    EXPECT_TRUE(HasValue(TARGET, L"Saved"));
    EXPECT_FALSE(HasValue(TARGET, L"Changed"));
    EXPECT_FALSE(KeyExists(kRoot, kTargetKey.backup));
}

struct TextCase {
    const char *name;
    bool (*make)(const std::wstring &path, WCHAR variant);
};

// Two keys that differ only past where a fixed-size read would stop read as different; a
// subkey that is listed but cannot be read is said, not passed over.
TEST_F(PrefixKeysTest, KeyTextReadsTheWholeKeyOrSaysWhatItMet)
{
    const TextCase cases[] = {
        {"a string value, past its 1024th byte",
         [](const std::wstring &path, WCHAR variant) {
             std::wstring data(1000, L'd');
             data[750] = variant;
             return MakeKey(path, L"Long", data);
         }},
        {"a value's name, past its 256th unit",
         [](const std::wstring &path, WCHAR variant) {
             std::wstring name(300, L'v');
             name[290] = variant;
             return MakeKey(path, name);
         }},
        {"a subkey after one named with 256 units",
         [](const std::wstring &path, WCHAR variant) {
             return MakeKey(path + L"\\" + std::wstring(256, L'k')) &&
                    MakeKey(path + L"\\z", std::wstring(1, variant));
         }},
    };
    const std::wstring one = SCRATCH L"\\One", other = SCRATCH L"\\Other";
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make(one, L'a'));
        ASSERT_TRUE(c.make(other, L'b'));
        std::string oneText, otherText, failure;
        EXPECT_TRUE(KeyText(kRoot, one, &oneText, &failure)) << failure;
        EXPECT_TRUE(KeyText(kRoot, other, &otherText, &failure)) << failure;
        EXPECT_NE(oneText, otherText);
        ASSERT_NO_FATAL_FAILURE(Clear());
    }

    ASSERT_TRUE(MakeKey(TARGET));
    ASSERT_TRUE(MakeNulNamedKey());
    std::string text, failure;
    EXPECT_FALSE(KeyText(kRoot, TARGET, &text, &failure));
    EXPECT_EQ(failure, kNulKeyUnopened);
}

}  // namespace
