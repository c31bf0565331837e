// GdiCounter: counts the GDI objects and DCs this program creates, by redirecting its own
// imports of the create/select/delete calls (and of GetObjectW). Test builds only.
#pragma once

#include <windows.h>

#include <string>

namespace GdiCounter {

// Patches the program's imports once; later calls only reset the records.
void Start();
void Stop();
// Objects and DCs created (or taken with GetDC) since Start and not yet released.
int LiveCount();
bool IsLive(HANDLE object);
// Everything that went wrong: a delete of an object still selected into a DC, a DC
// deleted with one of our objects in it, a release of something never made.
std::string Faults();
int CreatedCount();
// Calls of GetObjectW since Start.
int GetObjectCalls();

}  // namespace GdiCounter
