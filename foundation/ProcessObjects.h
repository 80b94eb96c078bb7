// The order of the framework's process-wide objects, for checks of their construction and
// destruction (the objects themselves are reached through their own accessors).
#pragma once

#include <string>
#include <vector>

namespace ProcessObjects {

// The names of the process-wide objects in the order in which they were constructed.
std::vector<std::string> ConstructionOrder();
// From now on each process-wide object writes "~" and its name, and a line feed, to the standard
// error output just before it is destroyed.
void TraceDestructionToStandardError();

}  // namespace ProcessObjects
