// What the fuzz targets share: the process set-up (a single-threaded apartment, a private
// registry file and temporary folder), the input as text, the project's data files, the report
// of a broken rule, and a DTM's data set with its collaborators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <vector>

#include "communication/HART/SlaveAddressInfo.h"
#include "documents/DeviceType.h"
#include "dtmbase/DTMStatusImpl.h"
#include "dtmbase/PersistenceManager.h"
#include "dtmbase/UIManager.h"
#include "foundation/StringObject.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/xml/MsXml.h"
#include "tests/dtmbase/SilentCallback.h"
#include "tests/dtmbase/SilentFrameLink.h"

namespace fuzz {

// Once per process, from LLVMFuzzerInitialize: the thread becomes a single-threaded apartment
// (as the frame's thread is), the registry functions use a file of this process's own, and a
// temporary folder is made that goes when the process ends.
void Initialize();

// The temporary folder of this process (ends without a separator).
const std::string& TempFolder();

// The input read as UTF-8 (bytes that are no UTF-8 become U+FFFD), as wide text and as a BSTR
// of that whole text (U+0000 included).
std::wstring Text(const uint8_t* data, size_t size);
_bstr_t Bstr(const uint8_t* data, size_t size);
_bstr_t Bstr(std::wstring_view text);

// A path in the source tree ("data/FDTSchemas/1.2.1"), and a file of it read whole.
std::string SourcePath(const char* relative);
std::string ReadSourceFile(const char* relative);

// Writes the bytes to the file (created or emptied); aborts when that fails.
void WriteFile(const std::string& path, const void* data, size_t size);

// A rule that every input must keep is broken: writes what and aborts, which the fuzzer reports
// as a crash with the input that broke it.
[[noreturn]] void Fail(const char* what, std::wstring_view detail = {});

// Handles what waits in the thread's message queue, so that nothing piles up between inputs.
void PumpMessages();

// A new DOM document of the class the DTM creates (DOMDocument30), loading synchronously.
IXMLDOMDocument2Ptr NewDocument();

// Reads every property of the node and of every node below it (attributes included) that a
// reader of a document may ask for; failures of single reads are ignored, the point is that
// none of them breaks.
void ReadTree(IXMLDOMNode* node);

// The serialization of a loaded document must load again (the same way, without validation) and
// serialize to the same text.
void CheckSerializationRoundTrip(IXMLDOMDocument* document);

// A schema cache holding every schema of the FDT 1.2.1 schema folder (and its sub-folders), each
// under "x-schema:" and its file name, as the DTM loads the frame's folder. Made once.
IXMLDOMSchemaCollection* FdtSchemaCache();

// The process-wide XML loader of the DTM with that folder loaded, once.
void LoadFdtSchemasIntoDtmLoader();

// The project's FDT parameter document (the frame fixture of an FDT 1.2.1 frame), loaded with
// validation, so that its nodes carry their data types; the selection namespaces declare fdt
// and p (the parameter schema).
IXMLDOMDocument2Ptr LoadFixedFdtDocument();

// Runs the selection from the node both ways (selectNodes, selectSingleNode): they must agree on
// whether the expression is taken and on the first node, and a node list must give as many
// nodes by nextNode as its length says, each of them in the context's document.
void CheckSelection(IXMLDOMNode* context, const _bstr_t& expression);

// Every key and value of the four registry roots as read through the registry functions, in
// one text (key paths, value names, types and data in hexadecimal).
std::wstring DumpRegistry();

// A memory stream holding the bytes, at position 0; the bytes of a whole stream; the position.
CComPtr<IStream> StreamOf(const void* data, size_t size);
std::vector<uint8_t> BytesOf(IStream* stream);
ULONGLONG PositionOf(IStream* stream);

// Splits the input at its first 0 byte: the part before it and the part after (empty when there
// is none).
std::pair<std::string_view, std::string_view> SplitAtZero(const uint8_t* data, size_t size);

// A new DTM's data set as its persistence manager keeps it, with the collaborators a DTM gives
// the manager: its status, the frame's container (which grants the data-set lock) and
// notifications, and a core that takes the device family's types (names starting with "MXT") and
// registers a name, the HART bus information and a device-model text with the data set when the
// device type is set. The collaborators are declared before the manager, so they outlive it.
class DataSet {
 public:
  class Core : public SilentCallback {
   public:
    explicit Core(CPersistenceManager& manager) : m_Manager(manager) {}
    bool Callback_IsDeviceTypeSupported(CDeviceType* deviceType) override;
    _bstr_t Callback_GetVersionInfo() override { return L"2.1.0"; }
    void Callback_SetDeviceType(CDeviceType* deviceType) override;
    _bstr_t Callback_GetTag() override { return L"PV-101"; }

    CStringObject name;
    CSlaveAddressInfo bus;
    CStringObject model;

   private:
    CPersistenceManager& m_Manager;
  };
  class Container : public SilentContainerServices {
   public:
    bool LockDataSet() override { return true; }
    bool UnlockDataSet() override { return true; }
  };

  DataSet();
  DataSet(const DataSet&) = delete;
  DataSet& operator=(const DataSet&) = delete;

  // Starts the data set as new with the device-type document, as IDtm::InitNew does.
  void StartNew(const std::wstring& deviceTypeDocument);
  // IPersistStreamInit::Load of the bytes: whether it succeeded; the failure's description in
  // *why.
  bool Load(const void* data, size_t size, std::wstring* why = nullptr);
  // IPersistStreamInit::Save (clearing the dirty flag): the bytes written; throws what the
  // manager throws.
  std::vector<uint8_t> Save();

  CUIManager ui;
  CDTMStatusImpl status;
  CDeviceType deviceType;
  Container container;
  SilentNotification notification;
  CPersistenceManager manager;
  Core core{manager};
};

}  // namespace fuzz
