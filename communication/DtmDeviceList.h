// CDtmDeviceList and CDtmDevice: the device-list document (DTMDeviceListSchema) that the frame
// passes to a channel when it asks the channel's DTM to set the addresses of the devices below
// it. The list holds the loaded document and one CDtmDevice per "Device" element, in document
// order; the devices hold the elements themselves, so that a change made to an element shows in
// the list's GetXML.
//
// The elements are accepted without and with the devList prefix (the prefix declared for
// "x-schema:DTMDeviceListSchema.xml"). The operations do not catch; no locks.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/xml/MsXml.h"

// One "Device" element of a device list.
class CDtmDevice {
 public:
  // Holds the element (a counted reference).
  explicit CDtmDevice(IXMLDOMNodePtr element) : m_Element(std::move(element)) {}
  virtual ~CDtmDevice() = default;
  CDtmDevice(const CDtmDevice&) = delete;
  CDtmDevice& operator=(const CDtmDevice&) = delete;

  // The element itself, for reading and changing it in place.
  IXMLDOMNodePtr GetElement() const { return m_Element; }

 private:
  IXMLDOMNodePtr m_Element;
};

class CDtmDeviceList {
 public:
  CDtmDeviceList() = default;
  // Clear.
  virtual ~CDtmDeviceList();
  CDtmDeviceList(const CDtmDeviceList&) = delete;
  CDtmDeviceList& operator=(const CDtmDeviceList&) = delete;

  // Clears the list, then loads the text with validation against the schema cache and takes a
  // device for every Device element. A text that does not load or validate fails as the loader
  // does and leaves the list empty, without a document.
  void Load(const _bstr_t& xml);
  // Appends the device, which the list owns from here on; 0x227 for a null device (the list is
  // unchanged).
  void AddDtmDevice(CDtmDevice* device);
  // The loaded document as text, with every change made to its elements since Load; 0x210
  // before a Load.
  _bstr_t GetXML();
  // Deletes every device and releases the document.
  void Clear();

  size_t GetCount() const { return m_Devices.size(); }
  // The device at the position (0 to GetCount() - 1; the list keeps ownership); 0x201 for
  // another position.
  CDtmDevice* GetAt(size_t index) const;

 private:
  IXMLDOMDocument2Ptr m_Document;
  std::vector<std::unique_ptr<CDtmDevice>> m_Devices;
};
