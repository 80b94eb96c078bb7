// Writes the binary seeds of the fuzz corpora (fuzz/corpus/<target>/) with the project's own
// writers: data-set streams saved by the persistence manager (and the older versions it reads),
// streams of texts and values, a registry file written by the registrar from the support
// library's scripts, binary language files, and the parameter documents a DTM object answers.
// Run from the repository's root:
//   build/fuzz/bin/MakeSeeds fuzz/corpus
// The other XML seeds are copies of the project's documents and need no writer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "communication/HART/SlaveAddressInfo.h"
#include "dtmbase/StorageHeader.h"
#include "dtmbase/StreamWrapper.h"
#include "foundation/StringUtilities.h"
#include "platform/com/ComApi.h"
#include "platform/com/Registrar.h"
#include "platform/com/Stream.h"
#include "platform/win32/Utf16.h"
#include "fuzz/FuzzDtm.h"
#include "fuzz/FuzzSupport.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Set once in main before any writer runs. A relative folder is resolved against the working
// directory, which is why the tool is run from the repository's root.
fs::path g_Corpus;

// Creates missing parent folders and truncates an existing seed, so a repeated run replaces files
// instead of appending to them. A stream that failed to open ignores the write and stays failed,
// so the single test after the write covers both cases. A failure ends the whole program rather
// than leaving a partial corpus behind a success code.
void Write(const char* target, const char* name, const Bytes& bytes) {
  fs::create_directories(g_Corpus / target);
  std::ofstream out(g_Corpus / target / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s/%s\n", target, name);
    std::exit(1);
  }
}

CComPtr<IStream> NewStream() {
  CComPtr<IStream> stream;
  // TRUE hands the memory block to the stream, which frees it with its last reference. The bytes
  // must therefore be copied out while the returned pointer is still held.
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  return stream;
}

// Copies the whole stream, whatever its current position. After writing, the position stands at
// the end and a read would give nothing, hence the seek to the start. The length comes from Stat,
// and STATFLAG_NONAME saves a name string that would have to be freed.
Bytes BytesOf(IStream* stream) {
  STATSTG stat{};
  stream->Stat(&stat, STATFLAG_NONAME);
  Bytes bytes(static_cast<size_t>(stat.cbSize.QuadPart));
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  if (!bytes.empty()) stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
  return bytes;
}

// --- data-set streams --------------------------------------------------------------------

std::wstring DeviceTypeXml(const std::wstring& name) {
  // The name goes into a single-quoted attribute as it is, without escaping, so it must hold no
  // apostrophe, ampersand or less-than sign.
  return L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml' manufacturerId='231' "
         L"deviceTypeId='139'><fdt:VersionInformation name='" +
         name + L"' vendor='Velcora' version='2.1.0' date='2024-03-15'/><fdt:BusCategories>"
                L"<fdt:BusCategory busCategory='036D1498-387B-11D4-86E1-00E0987270B9' busCategoryName='HART'>"
                L"<fdt:CommunicationTypeEntry communicationType='required'/></fdt:BusCategory></fdt:BusCategories>"
                L"</fdt:DtmDeviceType>";
}

// A new data set of the device type, its bus information at the address 5.
void StartNew(fuzz::DataSet& set, const std::wstring& name) {
  set.StartNew(DeviceTypeXml(name));
  set.core.bus.SetSlaveAddress(5);
}

void DataSetStreams() {
  {
    // Each seed has a scope and a data set of its own, so nothing set for one seed can reach the
    // next.
    fuzz::DataSet set;
    StartNew(set, L"MXT310-V2 Rev1");
    Write("DataSetStream", "new-device", set.Save());
  }
  {
    fuzz::DataSet set;
    StartNew(set, L"MXT110-V2 Rev1");
    set.status.SetDataSetState(1);
    set.status.SetIsModifiedInDevice(true);
    CRepository* items = set.manager.GetRepository();
    // The items differ in variant type on purpose: VT_I4, VT_BSTR, VT_R8, VT_BOOL, VT_DATE and
    // VT_UI1, so that one seed leads a reader through a branch for each of them.
    items->SetItem(L"Channel.PV.Address", _variant_t(LONG(5)));
    items->SetItem(L"Channel.PV.Tag", _variant_t(L"PV-101"));
    items->SetItem(L"Range.Upper", _variant_t(125.5));
    items->SetItem(L"Enabled", _variant_t(true));
    _variant_t when;
    when.vt = VT_DATE;
    // An automation date counts days from 30 December 1899, with the time as the fraction: 45366.5
    // is noon on 15 March 2024. The type is set by hand because a bare double would become VT_R8.
    when.date = 45366.5;
    items->SetItem(L"Calibrated", when);
    _variant_t unit;
    unit.vt = VT_UI1;
    unit.bVal = 32;
    items->SetItem(L"Unit", unit);
    Write("DataSetStream", "with-repository", set.Save());
  }
  // The older versions that the manager reads: 0 (the device type and the object texts alone),
  // 1 (the header, the device type and the objects) and 3 (with the data-set state and the
  // modified-in-device flag, no repository).
  auto older = [](DWORD version, const char* name) {
    // Builds the layout field by field, since the order of the writes is the format. Version 0 has
    // no header and starts directly with the device type. Version 1 puts marker, version and one
    // more number before it. From version 2 on a number follows the device type, and from version
    // 3 on a second one. The three object texts come last in every version, so a field added here
    // must keep its place and its version test.
    CComPtr<IStream> stream = NewStream();
    CStreamWrapper wrapper(stream);
    if (version > 0) {
      wrapper.WriteString(CStorageHeader::kMarker);
      wrapper.WriteDWORD(version);
      wrapper.WriteDWORD(3);
    }
    wrapper.WriteString(DeviceTypeXml(L"MXT210-V2 Rev1").c_str());
    if (version >= 2) wrapper.WriteDWORD(2);
    if (version >= 3) wrapper.WriteDWORD(1);
    wrapper.WriteString(L"MXT210-V2 Rev1");
    CSlaveAddressInfo bus;
    bus.SetSlaveAddress(3);
    wrapper.WriteString(bus.WriteToXML());
    wrapper.WriteString(L"<DeviceModel/>");
    Write("DataSetStream", name, BytesOf(stream));
  };
  older(0, "version-0");
  older(1, "version-1");
  older(3, "version-3");
}

// --- streams of texts and values -----------------------------------------------------------

void TextAndValueStreams() {
  {
    CComPtr<IStream> stream = NewStream();
    // The texts go back to back into one stream, so a reader must find each boundary itself. They
    // cover the empty text, plain ASCII, letters outside ASCII, markup, and U+1F527, which is a
    // single wchar_t of 32 bits but the surrogate pair D83D DD27 in UTF-16.
    for (const wchar_t* text : {L"", L"PV-101", L"Ventil \u00fcber \u20ac", L"\U0001F527 beyond the plane",
                                L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml'/>"})
      CStringUtilities::WriteToStream(text, stream);
    Write("StreamString", "texts", BytesOf(stream));
  }
  CComPtr<IStream> stream = NewStream();
  // All values share one stream, so a reader that takes too few or too many bytes for one type is
  // out of step for everything after it.
  auto put = [&](const VARIANT& value) { WriteVariantToStream(stream, value); };
  put(_variant_t(LONG(-5)));
  put(_variant_t(3.25));
  put(_variant_t(L"text"));
  put(_variant_t(true));
  // One variant is refilled for several types. This works because none of them owns memory:
  // overwriting vt on a variant that held a string would leak it.
  _variant_t value;
  value.vt = VT_UI1;
  // Above 127, so a reader that treats the byte as signed would get -56.
  value.bVal = 200;
  put(value);
  value.vt = VT_I8;
  // Outside the 32-bit range, so both halves of the value matter.
  value.llVal = -1234567890123LL;
  put(value);
  value.vt = VT_DATE;
  value.date = 45366.25;
  put(value);
  value.vt = VT_CY;
  // VT_CY is an integer scaled by 10000, so 123456 stands for 12.3456.
  value.cyVal.int64 = 123456;
  put(value);
  value.vt = VT_EMPTY;
  put(value);
  // A null BSTR is a legal value that means an empty text, yet it has no length prefix to read. It
  // takes another path through a writer than an allocated empty string does.
  _variant_t none;
  none.vt = VT_BSTR;
  none.bstrVal = nullptr;
  put(none);
  // Set back to VT_EMPTY so that the destructor has nothing to free through the null pointer. The
  // null interface pointer below is treated the same way.
  none.vt = VT_EMPTY;
  _variant_t object;
  object.vt = VT_UNKNOWN;
  object.punkVal = nullptr;
  put(object);
  object.vt = VT_EMPTY;
  _variant_t decimal(L"12.5");
  // Converts in place, as source and destination may be the same variant. This spares filling the
  // sign, scale and integer parts of a DECIMAL by hand.
  VariantChangeType(&decimal, &decimal, 0, VT_DECIMAL);
  put(decimal);
  Write("StreamVariant", "values", BytesOf(stream));
}

// --- the registry and binary language files ------------------------------------------------

const wchar_t kScript[] = LR"(
HKCR
{
  dtmPellium_01.ChannelDictionary.1 = s 'CChannelDictionary'
  {
    CLSID = s '{37F9D51A-FBEE-4DA7-AA2B-816E910FADD8}'
  }
  NoRemove CLSID
  {
    ForceRemove {37F9D51A-FBEE-4DA7-AA2B-816E910FADD8} = s 'CChannelDictionary'
    {
      ProgID = s 'dtmPellium_01.ChannelDictionary.1'
      InprocServer32 = s '%MODULE%'
      {
        val ThreadingModel = s 'Both'
      }
    }
  }
}
HKCU
{
  NoRemove Software
  {
    'Velcora ValvePos'
    {
      val Path = e '%%ROOT%%\ValvePos'
      val Count = d 10
      val Flags = d 0xFF00
      val Blob = b 00FF7F80
      val Names = m 'one\0two'
      val Quote = s 'o''neil'
    }
  }
}
)";

void RegistryFile() {
  // The process id in the name keeps two runs at the same time from sharing one registry file.
  const fs::path file = fs::temp_directory_path() / ("valvepos-seeds-" + std::to_string(getpid()) + ".reg");
  // Must come before the registrar is used, so that the script's keys land in the temporary file.
  // The variable stays set after this function returns.
  setenv("VALVEPOS_REGISTRY", file.c_str(), 1);
  platform::Registrar registrar;
  // The path contains a space, so the seed also holds a server path that cannot be split at
  // blanks.
  registrar.AddReplacement(L"MODULE", L"/opt/valve pos/lib/libdtmPellium_01.so");
  if (FAILED(registrar.StringRegister(kScript))) {
    std::fprintf(stderr, "the seed script does not register: %ls\n", registrar.LastError().c_str());
    std::exit(1);
  }
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Write("RegistryFile", "registered", bytes);
  fs::remove(file);
  // Removing a file that does not exist is no error for fs::remove, so this also works when no
  // lock file was left.
  fs::remove(file.string() + ".lock");
}

// A file is a language id followed by key and text pairs up to the end of the data, with no count
// of entries. Each string is a 32-bit count of UTF-16 units, the units, and a zero unit that the
// count leaves out. "Hello" thus takes 4 + 10 + 2 = 16 bytes, starting 05 00 00 00.
void LanguageFiles() {
  auto file = [](uint32_t language, std::initializer_list<std::pair<std::wstring, std::wstring>> entries) {
    Bytes bytes;
    auto u32 = [&](uint32_t v) {
      // Shifts out the lowest byte first, so the result does not depend on the host's byte order:
      // 1033 is 0x409 and becomes 09 04 00 00.
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto units = [&](const std::wstring& text) {
      // Converted only to get the count. A character beyond the basic plane is one wchar_t but two
      // units, so text.size() would be too small for it.
      const std::u16string u = platform::ToUtf16(text);
      u32(static_cast<uint32_t>(u.size()));
      platform::AppendUtf16LE(text, bytes);
      bytes.push_back(0);
      bytes.push_back(0);
    };
    u32(language);
    for (const auto& [key, text] : entries) {
      units(key);
      units(text);
    }
    return bytes;
  };
  Write("LanguageBinary", "english",
        file(1033, {{L"GREETING", L"Hello"}, {L"ERROR_TEXT_525", L"Refused"}, {L"VALUE_OF", L"Value {0}"}}));
  // The empty text is still written in full, as a count of zero and the zero unit, six zero bytes
  // in all.
  Write("LanguageBinary", "german", file(1031, {{L"GREETING", L"Hallo \u00e4\u00f6\u00fc"}, {L"EMPTY", L""}}));
}

// --- project streams of a DTM object -----------------------------------------------------------

// The project streams the stand-in frame keeps for the DTM-object targets' DTM: saved new, with
// a text in its data set, and saved again after a reopen.
void ProjectStreams() {
  const std::wstring tag = L"Positioner_1";
  std::vector<BYTE> stream;
  {
    // This frame is gone before the second one exists, so the reopened DTM gets its state from the
    // saved bytes alone.
    fuzzdtm::Frame frame;
    frame::DtmStart start;
    start.deviceType = fuzzdtm::SupportedDeviceType();
    frame->CreateDtm(fuzzdtm::CLSID_FuzzDtm, tag, start);
    frame->ReleaseDtm(tag);
    // Taken after ReleaseDtm, as in the second pass below, so that the stream is read when the
    // frame is done with the object.
    stream = frame->ProjectStream(tag);
    Write("DtmPersistStream", "new-device", stream);
  }
  fuzzdtm::Frame frame;
  // The new frame knows nothing of the tag, so it needs the class id and the stream before
  // ReopenDtm can use them.
  frame->SetProjectStream(tag, fuzzdtm::CLSID_FuzzDtm, stream);
  frame->ReopenDtm(tag);
  // The object is touched on the frame's thread. The smart pointer is local to the lambda, so its
  // reference is also dropped there, before ReleaseDtm.
  frame->RunOnFrameThread([&] {
    IDtmPtr dtm = frame->Dtm(tag);
    // The cast is unchecked and holds only because the tag was opened with CLSID_FuzzDtm.
    static_cast<fuzzdtm::CFuzzDtm*>(dtm.GetInterfacePtr())->core.data.SetValue(L"stroke=42;travel=linear");
  });
  frame->ReleaseDtm(tag);
  Write("DtmPersistStream", "with-text", frame->ProjectStream(tag));
}

// The parameter documents of the SetParameters target's DTM as it answers them: as created, and
// with a tag of its own and a bus address.
void ParameterDocuments() {
  const std::wstring tag = L"Positioner_1";
  fuzzdtm::ParameterFrame frame;
  frame::DtmStart start;
  start.deviceType = fuzzdtm::SupportedDeviceType();
  start.last = frame::LifeCycleStep::PrivateDialogEnabled;
  // Compares with S_OK instead of using FAILED, so another success code also counts as a DTM that
  // did not start.
  if (frame->CreateDtm(fuzzdtm::CLSID_FuzzParameterDtm, tag, start) != S_OK) {
    std::fprintf(stderr, "the parameter DTM does not start\n");
    std::exit(1);
  }
  // Fetches the document on the frame's thread and hands it out as UTF-8 through text, which is
  // read once that call has returned. The caller owns the BSTR and frees it after the conversion.
  // A null document becomes an empty text, which the test below turns into an error instead of an
  // empty seed.
  auto write = [&](const char* name) {
    std::string text;
    frame->RunOnFrameThread([&] {
      BSTR document = nullptr;
      static_cast<IDtmParameter*>(frame.Object(tag))->GetParameters(nullptr, &document);
      text = platform::ToUtf8(document ? document : L"");
      SysFreeString(document);
    });
    if (text.empty()) {
      std::fprintf(stderr, "the parameter DTM answers no document\n");
      std::exit(1);
    }
    Write("DtmSetParameters", name, Bytes(text.begin(), text.end()));
  };
  // Written before the changes below, because both seeds come from the same DTM.
  write("own.xml");
  frame->RunOnFrameThread([&] {
    fuzzdtm::ParameterCore& core = frame.Object(tag)->core;
    // The angle brackets make the document carry escaped text: a raw less-than sign would end its
    // well-formedness.
    core.tag.SetValue(L"TV-202 <Outlet>");
    core.bus.SetSlaveAddress(7);
  });
  write("tag-and-bus.xml");
}

}  // namespace

int main(int argc, char** argv) {
  // Wrong usage answers 2, while a seed that cannot be made ends the program with 1.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  g_Corpus = argv[1];
  // The stream and DTM steps below work with COM objects, so the thread enters its apartment
  // first.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  DataSetStreams();
  TextAndValueStreams();
  RegistryFile();
  LanguageFiles();
  fuzz::Initialize();
  fuzzdtm::Initialize();
  ProjectStreams();
  ParameterDocuments();
  // Each step keeps its COM pointers in local variables, so they are released by the time the
  // apartment closes.
  CoUninitialize();
  return 0;
}
