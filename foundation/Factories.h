// Factories of objects whose classes live in other folders of the framework. Each returns a new
// object that the caller owns and deletes, or null when the allocation fails.
#pragma once

class CProgressTicker;
class CDTMInformationDocument;

// A progress ticker that is not initialized yet.
CProgressTicker* CreateProgressTicker();
// A DTM information document without document and without context.
CDTMInformationDocument* CreateDTMInformationDocument();
