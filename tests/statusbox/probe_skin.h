// Test-only resources: the probe skin, whose pixel at (x, y) is RGB(x, y, 0x40), and a
// 140 x 90 cut of it that ends inside the view button's cells.
#pragma once

#define IDB_PROBE_SKIN 900
#define IDB_MISSING_SKIN 901
#define IDB_CUT_PROBE_SKIN 902
