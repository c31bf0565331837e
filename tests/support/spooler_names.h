// The spooler's own list of printers, in its order.
#pragma once

#include <string>
#include <vector>

std::vector<std::wstring> SpoolerNames();
