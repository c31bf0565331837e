// Ids of the framework test's own resources.
#pragma once

#define IDD_FRAMEWORK_TEST 200
#define IDC_TEST_COMBO 1000
#define IDC_TEST_EDIT 1001
#define IDC_TEST_BUTTON 1010
#define IDS_TEST_TEXT 201
#define ID_TEST_COMMAND 1020
