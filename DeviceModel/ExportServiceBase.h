// IExportService / CExportServiceBase: the device parameters that the frame sees as DTM variables
// of the DTM's parameter document. ExportVariables writes one fdt:DtmVariable per exported
// parameter into "/FDT/DtmDevice/ExportedVariables" with the value of the offline data set, its
// unit, its ranges and its access rights; ReadExportedParameters stores the values of a document's
// variables back into the offline data set, one audit-trail event per stored value.
//
// The service runs on the thread of the frame's parameter-document call and takes no lock. Both
// operations select the offline memory (id 1) for their work and restore the calling thread's
// selection afterwards.
#pragma once

#include <set>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/xml/MsXml.h"

class CDTMParameterDocument;
class CPrimitiveParameter;
class CParameterBase;
class IAuditService;
class ICommonServices;
class IParameters;

class IExportService {
 public:
  virtual ~IExportService() = default;
  // False when the id is exported already (nothing changes).
  virtual bool AddExportedVariable(LONG parameterId) = 0;
  // Replaces the document's exported-variables element; never throws (failures are logged).
  virtual void ExportVariables(CDTMParameterDocument* document) = 0;
  // Stores every variable of the document's exported-variables element in document order; fails
  // with CBaseException at the first variable that cannot be stored (the earlier ones stay).
  virtual void ReadExportedParameters(CDTMParameterDocument* document) = 0;
};

class CExportServiceBase : public IExportService {
 public:
  // All borrowed; the audit service may be null (no audit events).
  CExportServiceBase(ICommonServices* commonServices, IParameters* parameters, IAuditService* auditService);
  ~CExportServiceBase() override = default;
  CExportServiceBase(const CExportServiceBase&) = delete;
  CExportServiceBase& operator=(const CExportServiceBase&) = delete;

  bool AddExportedVariable(LONG parameterId) override;
  void ExportVariables(CDTMParameterDocument* document) override;
  void ReadExportedParameters(CDTMParameterDocument* document) override;

 protected:
  // True when the variable's value was stored; otherwise throws CBaseException 0x200 with the
  // reason as description.
  bool ReadExportedVariable(IXMLDOMNode* variable);

  ICommonServices* m_CommonServices;
  IParameters* m_Parameters;
  IAuditService* m_AuditService;

 private:
  void WriteVariables(IXMLDOMDocument2* dom);
  void WriteVariable(IXMLDOMNode* variables, CParameterBase* parameter);
  bool WriteValue(CPrimitiveParameter* parameter, IXMLDOMNode* variable);
  bool WriteNumber(CPrimitiveParameter* parameter, IXMLDOMNode* variable);
  bool WriteEnumerator(CPrimitiveParameter* parameter, IXMLDOMNode* variable);
  bool WriteBitEnumerator(CPrimitiveParameter* parameter, IXMLDOMNode* variable);
  bool WriteText(CPrimitiveParameter* parameter, IXMLDOMNode* variable, const wchar_t* element,
                 const wchar_t* attribute);
  bool ReadValue(CPrimitiveParameter* parameter, IXMLDOMNode* variable, _bstr_t& message);
  bool SetWithAudit(CPrimitiveParameter* parameter, const _bstr_t& text, _bstr_t& message);
  void Log(LONG levelCode, const _bstr_t& message, const _bstr_t& extra);

  std::set<LONG> m_ExportedIds;
  std::vector<LONG> m_ExportedOrder;
};
