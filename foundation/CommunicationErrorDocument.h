// The FDT CommunicationError document: how the DTM answers a HART transaction that failed before
// it reached the frame, and how it recognizes such an answer from the frame.
#pragma once

#include "platform/com/Bstr.h"

// <FDT> (in rootNamespace, or in none when it is empty) holding one "CommunicationError" element
// in "x-schema:FDTDataTypesSchema.xml" with the attributes "communicationError" (the FDT text of
// the value), "tag", and "errorCode" and "descriptor" when they are not empty. Returns its XML.
_bstr_t BuildCommunicationErrorXML(LONG communicationError, const _bstr_t& tag, const _bstr_t& errorCode,
                                   const _bstr_t& descriptor, const _bstr_t& rootNamespace);
// True when the text holds an element "CommunicationError" of "x-schema:FDTDataTypesSchema.xml".
// A text that does not load throws CBaseException 0x20E.
bool IsCommunicationError(const _bstr_t& xml);
