/*
 * Fetches texts from the process-wide language support and fills in their first placeholder.
 */
#include "foundation/LanguageSupport.h"

#include "foundation/StringUtilities.h"

_bstr_t GetText(const _bstr_t& key) { return GetLanguageSupport()->GetText(key); }

_bstr_t GetFormattedText(const _bstr_t& key, const _bstr_t& argument) {
  return CStringUtilities::ReplaceFirst(GetText(key), L"{0}", argument);
}
