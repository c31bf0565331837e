// Resource ids of Notibell.
#pragma once

#define IDB_SKIN 129
#define IDI_NOTIBELL 130
#define IDB_SKIN_CYAN 131
#define IDB_SKIN_BLUE 132
