#include "foundation/BaseExceptionAdapter.h"

// Defined here, out of line, so that the constructors, the assignment, the destructor and the
// virtual table are emitted once, in this library, with default visibility.
IBaseExceptionAdapter::IBaseExceptionAdapter() = default;
IBaseExceptionAdapter::IBaseExceptionAdapter(const IBaseExceptionAdapter&) = default;
IBaseExceptionAdapter::~IBaseExceptionAdapter() = default;
IBaseExceptionAdapter& IBaseExceptionAdapter::operator=(const IBaseExceptionAdapter&) = default;
