/*
 * Counts the GDI objects and DCs made and freed between Start and Stop by rewriting this
 * executable's own import slots for twelve GDI and window calls, so that each call goes to a
 * wrapper that calls the saved original and then updates shared records. Creates and GetDC add the
 * handle to g_live and increase g_created, while deletes, ReleaseDC and a successful SetWindowRgn
 * remove it. SelectObject keeps, per DC, the last object of each type selected, and GetObjectW is
 * only counted. Faults found along the way are appended to one string. Start must run before
 * anything is recorded, and only calls made through this module's import table are seen, not calls
 * made from inside other DLLs.
 */
#include "gdi_counter.h"

#include <map>
#include <set>

namespace {

// Every wrapper records only while this is set; the real call is made either way.
bool g_counting = false;
int g_created = 0;
int g_getObjectCalls = 0;
// A handle enters on a successful create while counting and leaves on its delete or release; the
// set's size is what LiveCount reports.
std::set<HANDLE> g_live;                     // our objects and DCs
// Selecting the old bitmap back into a DC overwrites the entry, so after SelectObject(dc, B) and
// then SelectObject(dc, old), the bitmap entry is old and deleting B raises no fault.
std::map<HDC, std::map<DWORD, HGDIOBJ>> g_selected;  // per DC: object type -> selected object
std::string g_faults;

// The real functions, filled in by PatchImports from the slots it overwrites; the wrappers call
// through these.
HDC(WINAPI *g_CreateCompatibleDC)(HDC);
HBITMAP(WINAPI *g_CreateCompatibleBitmap)(HDC, int, int);
HFONT(WINAPI *g_CreateFontIndirectW)(const LOGFONTW *);
HRGN(WINAPI *g_CreateRoundRectRgn)(int, int, int, int, int, int);
BOOL(WINAPI *g_DeleteDC)(HDC);
BOOL(WINAPI *g_DeleteObject)(HGDIOBJ);
HGDIOBJ(WINAPI *g_SelectObject)(HDC, HGDIOBJ);
HDC(WINAPI *g_GetDC)(HWND);
int(WINAPI *g_ReleaseDC)(HWND, HDC);
HBITMAP(WINAPI *g_LoadBitmapW)(HINSTANCE, LPCWSTR);
int(WINAPI *g_SetWindowRgn)(HWND, HRGN, BOOL);
int(WINAPI *g_GetObjectW)(HANDLE, int, LPVOID);

// Null results of failed creates are not recorded. g_created only grows, so CreatedCount minus
// LiveCount is how many were released.
void Made(HANDLE h)
{
    if (g_counting && h) {
        g_live.insert(h);
        g_created++;
    }
}

void Fault(const char *what)
{
    if (g_counting)
        g_faults += std::string(what) + "; ";
}

// A handle made before Start, or one released twice, is not in the set and adds a fault. Outside
// counting nothing is checked and false is returned.
bool Gone(HANDLE h, const char *what)
{
    if (!g_counting)
        return false;
    if (g_live.erase(h) == 0) {
        Fault((std::string(what) + " of an object not made while counting").c_str());
        return false;
    }
    return true;
}

HDC WINAPI MyCreateCompatibleDC(HDC dc)
{
    HDC h = g_CreateCompatibleDC(dc);
    Made(h);
    return h;
}

HBITMAP WINAPI MyCreateCompatibleBitmap(HDC dc, int w, int h)
{
    HBITMAP b = g_CreateCompatibleBitmap(dc, w, h);
    Made(b);
    return b;
}

HFONT WINAPI MyCreateFontIndirectW(const LOGFONTW *font)
{
    HFONT f = g_CreateFontIndirectW(font);
    Made(f);
    return f;
}

HRGN WINAPI MyCreateRoundRectRgn(int a, int b, int c, int d, int e, int f)
{
    HRGN r = g_CreateRoundRectRgn(a, b, c, d, e, f);
    Made(r);
    return r;
}

HBITMAP WINAPI MyLoadBitmapW(HINSTANCE instance, LPCWSTR name)
{
    HBITMAP b = g_LoadBitmapW(instance, name);
    Made(b);
    return b;
}

// Only a successful select (a non-null old object) is recorded, keyed by the type of the object
// being selected in.
HGDIOBJ WINAPI MySelectObject(HDC dc, HGDIOBJ object)
{
    HGDIOBJ old = g_SelectObject(dc, object);
    if (g_counting && old)
        g_selected[dc][GetObjectType(object)] = object;
    return old;
}

// DCs absent from g_live, such as ones made before Start, are skipped.
bool IsSelectedSomewhere(HGDIOBJ object)
{
    for (auto &dc : g_selected) {
        if (!g_live.count(dc.first))
            continue;
        for (auto &entry : dc.second) {
            if (entry.second == object)
                return true;
        }
    }
    return false;
}

// The selection check has to come before Gone, which drops the object from g_live; the real delete
// runs whatever was recorded.
BOOL WINAPI MyDeleteObject(HGDIOBJ object)
{
    if (g_counting && g_live.count(object) && IsSelectedSomewhere(object))
        Fault("object deleted while still selected into a DC");
    Gone(object, "DeleteObject");
    return g_DeleteObject(object);
}

// Each recorded selection that is still a live object adds one fault; the DC's selections are then
// forgotten.
BOOL WINAPI MyDeleteDC(HDC dc)
{
    if (g_counting) {
        for (auto &entry : g_selected[dc]) {
            if (g_live.count(entry.second))
                Fault("DC deleted with one of our objects selected");
        }
        g_selected.erase(dc);
    }
    Gone(dc, "DeleteDC");
    return g_DeleteDC(dc);
}

HDC WINAPI MyGetDC(HWND window)
{
    HDC dc = g_GetDC(window);
    Made(dc);
    return dc;
}

// Unlike MyDeleteDC, selections left in a released DC are dropped without a fault.
int WINAPI MyReleaseDC(HWND window, HDC dc)
{
    Gone(dc, "ReleaseDC");
    if (g_counting)
        g_selected.erase(dc);
    return g_ReleaseDC(window, dc);
}

int WINAPI MySetWindowRgn(HWND window, HRGN region, BOOL redraw)
{
    int result = g_SetWindowRgn(window, region, redraw);
    if (result && region)
        Gone(region, "SetWindowRgn");  // the system owns it now
    return result;
}

int WINAPI MyGetObjectW(HANDLE object, int size, LPVOID buffer)
{
    if (g_counting)
        g_getObjectCalls++;
    return g_GetObjectW(object, size, buffer);
}

// One import to redirect: the name matched against the import table, the wrapper written into its
// slot, and where the slot's previous address is saved.
struct Hook {
    const char *name;
    void *replacement;
    void **original;
};

const Hook kHooks[] = {
    {"CreateCompatibleDC", (void *)MyCreateCompatibleDC, (void **)&g_CreateCompatibleDC},
    {"CreateCompatibleBitmap", (void *)MyCreateCompatibleBitmap, (void **)&g_CreateCompatibleBitmap},
    {"CreateFontIndirectW", (void *)MyCreateFontIndirectW, (void **)&g_CreateFontIndirectW},
    {"CreateRoundRectRgn", (void *)MyCreateRoundRectRgn, (void **)&g_CreateRoundRectRgn},
    {"DeleteDC", (void *)MyDeleteDC, (void **)&g_DeleteDC},
    {"DeleteObject", (void *)MyDeleteObject, (void **)&g_DeleteObject},
    {"SelectObject", (void *)MySelectObject, (void **)&g_SelectObject},
    {"GetDC", (void *)MyGetDC, (void **)&g_GetDC},
    {"ReleaseDC", (void *)MyReleaseDC, (void **)&g_ReleaseDC},
    {"LoadBitmapW", (void *)MyLoadBitmapW, (void **)&g_LoadBitmapW},
    {"SetWindowRgn", (void *)MySetWindowRgn, (void **)&g_SetWindowRgn},
    {"GetObjectW", (void *)MyGetObjectW, (void **)&g_GetObjectW},
};
const int kHookCount = sizeof(kHooks) / sizeof(kHooks[0]);

// Walks the import descriptors of the main module (GetModuleHandleW(NULL)). For each function
// imported by name whose name matches a hook, it saves the slot's address into the hook's original
// pointer and writes the wrapper in its place. Ordinal imports carry no name and are skipped.
void PatchImports()
{
    BYTE *base = (BYTE *)GetModuleHandleW(NULL);
    IMAGE_DOS_HEADER *dos = (IMAGE_DOS_HEADER *)base;
    IMAGE_NT_HEADERS *nt = (IMAGE_NT_HEADERS *)(base + dos->e_lfanew);
    IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    IMAGE_IMPORT_DESCRIPTOR *desc = (IMAGE_IMPORT_DESCRIPTOR *)(base + dir.VirtualAddress);
    for (; desc->Name; desc++) {
        IMAGE_THUNK_DATA *names = (IMAGE_THUNK_DATA *)(base + desc->OriginalFirstThunk);
        IMAGE_THUNK_DATA *slots = (IMAGE_THUNK_DATA *)(base + desc->FirstThunk);
        for (; names->u1.AddressOfData; names++, slots++) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            IMAGE_IMPORT_BY_NAME *byName = (IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData);
            for (int i = 0; i < kHookCount; i++) {
                if (lstrcmpA((const char *)byName->Name, kHooks[i].name) != 0)
                    continue;
                DWORD protect;
                // Import slots are normally read-only after loading, so the page is made writable
                // for the write and its old protection is put back afterwards.
                VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &protect);
                *kHooks[i].original = (void *)slots->u1.Function;
                slots->u1.Function = (ULONG_PTR)kHooks[i].replacement;
                VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), protect, &protect);
            }
        }
    }
}

}  // namespace

namespace GdiCounter {

void Start()
{
    // A second patch would read the wrappers back out of the slots and save them as the originals,
    // so each wrapper would call itself; the flag keeps patching to once.
    static bool patched = false;
    if (!patched) {
        PatchImports();
        patched = true;
    }
    g_live.clear();
    g_selected.clear();
    g_faults.clear();
    g_created = 0;
    g_getObjectCalls = 0;
    g_counting = true;
}

void Stop()
{
    g_counting = false;
}

int LiveCount()
{
    return (int)g_live.size();
}

bool IsLive(HANDLE object)
{
    return g_live.count(object) != 0;
}

std::string Faults()
{
    return g_faults;
}

int CreatedCount()
{
    return g_created;
}

int GetObjectCalls()
{
    return g_getObjectCalls;
}

}  // namespace GdiCounter
