// Paths of the DTM: the folder of its own library, the rule that makes a configured path
// absolute, the creation of a folder with its parents and the user's application-data folder.
// No state; any thread.
#pragma once

#include "platform/com/Bstr.h"

// The folder of the library that holds the DTM, ending in a path separator.
_bstr_t GetOwnModuleDirectory();
// A path that contains ":\" or begins with "/" stays as it is; any other path is appended to the
// DTM's folder unchanged (".\XML\x.xml" becomes the folder followed by ".\XML\x.xml", an empty
// path the folder itself).
_bstr_t MakeAbsolutePath(const _bstr_t& path);
// Creates the folder with every missing parent; true only when it was created (an existing folder
// gives false).
bool CreateDirectoryPath(const _bstr_t& path);
// The user's application-data folder, or an empty text when there is none.
_bstr_t GetApplicationDataFolder();
