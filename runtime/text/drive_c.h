// Drive C: of the DOS program on the host's file system.
#pragma once
#include <string>
#include <string_view>

namespace mnk::text {

// The host path of a DOS name on drive C: (the current directory, or
// MNK_DRIVE_C). The file name is matched without regard to case among the
// directory's entries, whether they are named in UTF-8 or in code page 866.
std::string HostPathOfDriveC(std::string_view dosName);

}  // namespace mnk::text
