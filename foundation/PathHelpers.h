// Joining paths and URLs, testing for files, and the folder of a loaded module.
#pragma once

#include "platform/com/Bstr.h"

// folder + "\" + name; an empty folder is ".\", and a folder that already ends with a path
// separator ("\" or "/") is followed directly by the name.
_bstr_t CombinePath(const _bstr_t& folder, const _bstr_t& name);
// base + "/" + part; no "/" is added after a base that ends with one (an empty base gives "/" + part).
_bstr_t CombineURL(const _bstr_t& base, const _bstr_t& part);
// True when the path names an existing file or folder.
bool FileExists(const _bstr_t& path);
// The module's full path up to and including its last path separator.
_bstr_t GetModuleDirectory(HMODULE module);
