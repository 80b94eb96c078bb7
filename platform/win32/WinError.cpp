/*
 * Keeps one last-error code per thread and maps errno values to Win32 codes; the mapping only
 * returns its result, so a caller must pass it to SetLastError for GetLastError to report it.
 */
#include "platform/win32/WinError.h"

#include <cerrno>

namespace {
// Per thread, so a failure on one thread cannot overwrite the code another is about to read.
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }

namespace platform {

DWORD Win32ErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      // Stays outside the #ifdef so that ENOSPC still returns here where EDQUOT is not defined.
      return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EIO: return ERROR_READ_FAULT;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ELOOP: return ERROR_INVALID_NAME;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    case EFAULT: return ERROR_NOACCESS;
    // Nonzero, so an unlisted errno still reads as a failure.
    default: return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace platform
