// Test-only resource: the probe skin, whose pixel at (x, y) is RGB(x, y, 0x40).
#pragma once

#define IDB_PROBE_SKIN 900
#define IDB_MISSING_SKIN 901
