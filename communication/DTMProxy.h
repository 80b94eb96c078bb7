// CDTMProxy: a handle on one child DTM of the frame's topology, known by its system tag. The
// child is obtained from the frame through the frame link's container services on first use and
// kept until ReleaseDTM or the proxy's end; a proxy that obtained its child gives it back exactly
// once, a proxy that was never used asks the frame for nothing. Through the child's IDtmParameter
// the proxy reads and writes the child's whole FDT parameter document (path "FDT") and sets the
// child's bus information, checking that the child kept it.
//
// The operations do not catch: their failures reach the caller as CBaseException (a COM error
// of a failing interface query as _com_error). No locks: a proxy is used by one thread.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/fdt/FdtInterfaces.h"

class CBusInformation;
class CDTMParameterDocument;
class IContainerServices;

class CDTMProxy {
 public:
  // Keeps the services (not owned; they outlive the proxy) and the tag; asks the frame nothing.
  CDTMProxy(IContainerServices* services, const _bstr_t& systemTag);
  // ReleaseDTM.
  ~CDTMProxy();
  CDTMProxy(const CDTMProxy&) = delete;
  CDTMProxy& operator=(const CDTMProxy&) = delete;

  // The child, obtained from the frame when it is not loaded yet, with a reference for the
  // caller. 0x21B when the frame gives no DTM for the tag (the frame link's count keeps the raise
  // of that GetDTMForSystemTag: nothing was handed out to give back); 0x210 without services.
  IDtmPtr LoadDTM();
  // Gives a loaded child back to the frame and forgets it; nothing when none is loaded.
  void ReleaseDTM();
  bool IsLoaded() const { return m_Dtm != nullptr; }
  _bstr_t GetSystemTag() const { return m_SystemTag; }

  // Loads the child's whole parameter document into the document (as its template: no
  // validation, text keys translated). 0x21C "IDtmParameter" when the child has no such face; a
  // text that does not load fails as the loader does (a failed GetParameters counts as the empty
  // text).
  void GetBusInformation(CDTMParameterDocument& document);
  // Sends the document to the child as its whole parameter document; 0x21C as above, 0x21D when
  // the call fails or the child does not answer VARIANT_TRUE.
  void SetParameterDocument(CDTMParameterDocument& document);
  // Replaces the BusInformation of the child's document by the bus information, sends the
  // document and reads it back: 0x21D when the child's document then names another place on the
  // bus (or none). 0x227 for a null bus information. Every failure carries this location.
  void SetBusInformation(CBusInformation* busInformation);

 private:
  // The loaded child's IDtmParameter; 0x21C at the location when it has none.
  IDtmParameterPtr ParameterFace(const wchar_t* function, LONG line);

  _bstr_t m_SystemTag;
  IContainerServices* m_Services;
  IDtmPtr m_Dtm;
};
