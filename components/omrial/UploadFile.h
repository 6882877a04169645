// Writing an uploaded file into a folder that the page names, under a name that can only
// land inside that folder.
#pragma once

#include <string>
#include <string_view>

namespace omrial {

// The file name to write a browser's file name under: its base name, then "." and its
// extension when that is not blank. Folders (either slash) and a drive are left out.
// A name that leaves nothing, "." or "..", or holds a control character, raises 52
// ("Bad file name or number") with `source`.
std::string uploadTargetName(std::string_view browserName, const std::string& source);

// Writes `bytes` as the file `name` directly inside `folder`, creating the folder when it
// is missing (its parent must exist) and replacing a file of that name completely. The
// bytes go to a new file first, which then takes the name, so a symbolic link or a hard
// link of that name is replaced rather than written through, and a failed write leaves
// the old file. File-system failures raise the scripting run time's numbers (76 path not
// found, 70 permission denied, 61 disk full, 52 bad file name, 75 other) with `source`.
void writeUploadedFile(const std::string& folder, const std::string& name, std::string_view bytes,
                       const std::string& source);

}  // namespace omrial
