/*
 * Parses a device-list document and wraps its Device elements in owned objects that point back
 * into it. Load replaces document and objects together and Clear drops both, whereas AddDtmDevice
 * extends only the object list and leaves the document alone.
 */
#include "communication/DtmDeviceList.h"

#include "foundation/BaseException.h"
#include "foundation/NamespaceManager.h"
#include "foundation/XMLLoader.h"

namespace {

const char kFile[] = ".\\DtmDeviceList";
const wchar_t kDeviceListNamespace[] = L"x-schema:DTMDeviceListSchema.xml";
// The Device elements as a frame writes them: in the default namespace or with the prefix.
const wchar_t kDevicesPath[] = L"/FDT/DeviceList/Device|/devList:FDT/devList:DeviceList/devList:Device";

}  // namespace

CDtmDeviceList::~CDtmDeviceList() { Clear(); }

void CDtmDeviceList::Load(const _bstr_t& xml) {
  Clear();
  CNamespaceManager namespaces;
  // The second alternative of kDevicesPath uses this prefix, so it has to be declared for the
  // selection.
  namespaces.AddNamespace(L"devList", kDeviceListNamespace);
  m_Document = GetXMLLoader()->LoadFromString(xml, true, namespaces);
  IXMLDOMNodeListPtr devices = m_Document->selectNodes(kDevicesPath);
  const LONG count = devices ? devices->Getlength() : 0;
  for (LONG i = 0; i < count; ++i) AddDtmDevice(new CDtmDevice(devices->Getitem(i)));
}

void CDtmDeviceList::AddDtmDevice(CDtmDevice* device) {
  if (!device)
    throw CBaseException(FormatLocation(L"CDtmDeviceList::AddDtmDevice", kFile, __LINE__), DTM_E_INVALID_ARGUMENT, L"");
  // Owned before the vector grows, so that a failed allocation in push_back deletes the device
  // instead of leaking it.
  std::unique_ptr<CDtmDevice> owned(device);
  m_Devices.push_back(std::move(owned));
}

_bstr_t CDtmDeviceList::GetXML() {
  if (!m_Document)
    throw CBaseException(FormatLocation(L"CDtmDeviceList::GetXML", kFile, __LINE__), DTM_E_NOT_INITIALIZED, L"");
  return m_Document->Getxml();
}

void CDtmDeviceList::Clear() {
  m_Devices.clear();
  m_Document = nullptr;
}

CDtmDevice* CDtmDeviceList::GetAt(size_t index) const {
  // The index is unsigned, so this one comparison covers every bad position, including index 0 of
  // an empty list.
  if (index >= m_Devices.size())
    throw CBaseException(FormatLocation(L"CDtmDeviceList::GetAt", kFile, __LINE__), DTM_E_INVALID_INDEX, L"");
  return m_Devices[index].get();
}
