/*
 * Replaces the variable references in a page's message with current values. ExpandMessage walks
 * the text from left to right, copies plain stretches and cuts out the text between the braces of
 * each reference. If that text converts to a number, ParameterText looks it up through the id list
 * in the online memory, after a device read when m_ReadFromDevice is set; otherwise
 * LocalVariableText asks the method's local variables. A reference that cannot be resolved ends
 * the whole expansion with an exception, so no partly expanded text is returned.
 */
#include "DeviceModel/BuiltInEmbedVarBase.h"

#include <string>

#include "DeviceModel/Communication.h"
#include "DeviceModel/EnumParameter.h"
#include "DeviceModel/MethodEnvironment.h"
#include "DeviceModel/MethodVariableVM.h"
#include "DeviceModel/Parameters.h"
#include "DeviceModel/PrimitiveParameter.h"
#include "foundation/BaseException.h"
#include "foundation/Conversions.h"
#include "foundation/ErrorCodes.h"
#include "foundation/LanguageSupport.h"

namespace {

constexpr ULONG kOnlineMemory = 2;
constexpr LONG kFirstEnumType = 60;
constexpr LONG kLastEnumType = 63;

// The reference as an unsigned decimal number; false when the framework's conversion refuses it.
bool AsPosition(const std::wstring& reference, ULONG& position) {
  try {
    // A refused conversion is no error here: it sends the reference to the local variables. A
    // variable whose name converts to a number is therefore taken as a position.
    position = CConversions::to_ulong(_bstr_t(reference.c_str()));
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

// For "50% of %x{0} m" the first "%" is followed by another one before the brace, so "50%" is
// copied as it is. The second pass copies " of ", replaces "%x{0}" with the parameter at position
// 0, and the tail " m" follows after the loop. Inserted values are not searched again, so a "%" in
// them stays plain text.
_bstr_t CBuiltInEmbedVarBase::ExpandMessage(const _bstr_t& message) {
  const std::wstring text = message.length() ? message.wstr() : std::wstring();
  std::wstring result;
  size_t position = 0;
  for (;;) {
    const size_t percent = text.find(L'%', position);
    // An incomplete reference is no error: once "%", "{" or "}" cannot be found, the rest of the
    // text is copied unchanged.
    if (percent == std::wstring::npos) break;
    const size_t open = text.find(L'{', percent + 1);
    if (open == std::wstring::npos) break;
    const size_t close = text.find(L'}', open + 1);
    if (close == std::wstring::npos) break;

    const size_t inner = text.find(L'%', percent + 1);
    // When there is no further "%", inner is npos, the largest size_t, and this test is false.
    if (inner < open) {
      // This "%" starts no reference: it stays, and the search goes on behind it.
      result.append(text, position, percent + 1 - position);
      position = percent + 1;
      continue;
    }
    result.append(text, position, percent - position);
    const std::wstring reference = text.substr(open + 1, close - open - 1);
    ULONG index = 0;
    const _bstr_t value = AsPosition(reference, index) ? ParameterText(index)
                                                       : LocalVariableText(_bstr_t(reference.c_str()));
    if (value.length()) result += value.wstr();
    position = close + 1;
  }
  result.append(text, position, std::wstring::npos);
  return _bstr_t(result.c_str());
}

// The environment is checked outside the try block, so its framework error reaches the caller.
// Whatever fails inside, a device read included, comes out as invalid_message_exception.
_bstr_t CBuiltInEmbedVarBase::ParameterText(ULONG position) {
  if (!m_pEnvironment)
    throw CBaseException(FormatLocation(L"CBuiltInPutMessage::ExpandMessage",
                                        "..\\..\\..\\DeviceModel\\BuiltInEmbedVarBase", 115),
                         DTM_E_NOT_INITIALIZED, L"");
  try {
    // Positions count from zero, so a list of 3 ids accepts 0 to 2.
    if (!m_pVariableIds || position >= m_pVariableIds->size()) throw invalid_message_exception();
    const ULONG id = (*m_pVariableIds)[position];
    if (m_ReadFromDevice) {
      if (!m_pEnvironment->m_pCommunicationService) throw invalid_message_exception();
      // The device read comes before the lookup, so the value below is fetched after the exchange.
      m_pEnvironment->m_pCommunicationService->ReadParameter(static_cast<LONG>(id));
    }
    if (!m_pEnvironment->m_pParameters) throw invalid_message_exception();
    IVirtualMemory* online = m_pEnvironment->m_pParameters->GetMemory(kOnlineMemory);
    CPrimitiveParameter* parameter = online ? online->GetPrimitiveParameter(id) : nullptr;
    if (!parameter) throw invalid_message_exception();
    const LONG type = parameter->GetValueType();
    // Both bounds are inclusive. For these types the user sees the language text of the entry, not
    // its engineering value.
    if (type >= kFirstEnumType && type <= kLastEnumType) {
      auto* enumerated = dynamic_cast<CEnumParameter*>(parameter);
      if (!enumerated) throw invalid_message_exception();
      return GetText(enumerated->GetValueKey());
    }
    return parameter->GetEngineeringValue();
  } catch (...) {
    throw invalid_message_exception();
  }
}

_bstr_t CBuiltInEmbedVarBase::LocalVariableText(const _bstr_t& name) {
  CParameterBase* variable = m_pLocalVariables ? m_pLocalVariables->GetVariable(name) : nullptr;
  if (!variable) throw invalid_message_exception();
  return variable->GetEngineeringValue();
}
