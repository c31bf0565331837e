// What the service tests share with the recording spooler stand-in.
#pragma once

// Set by a test to let an open of a "Block..." printer return.
#define SPOOL_RELEASE_EVENT L"WatchpostTestSpoolRelease"
