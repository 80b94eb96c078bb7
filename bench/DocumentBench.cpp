/*
 * Measures what it costs to build, parse and validate three kinds of XML document: the DTM's
 * information, a HART request and a HART response. Each document is produced once as text, then
 * each operation on it is timed in batches and becomes one row of the table. AddRow adds a plain
 * libxml2 parse of the same text as the yardstick for the parse column. Set-up such as starting an
 * instance or loading schemas stays outside the timed work. Failures travel as exceptions up to
 * RunDocumentBench, which turns them into an error text and false.
 */
#include "bench/DocumentBench.h"

#include <libxml/parser.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "communication/HART/HartXMLExtractor.h"
#include "communication/HartXMLBuilder.h"
#include "foundation/BaseException.h"
#include "foundation/XMLLoader.h"
#include "frame/HartChannel.h"
#include "frame/HartDocuments.h"
#include "frame/StandInFrame.h"
#include "platform/com/Bstr.h"
#include "platform/fdt/Fdt.h"
#include "platform/win32/Utf16.h"
#include "platform/xml/MsXml.h"

namespace bench {

namespace {

constexpr wchar_t kProgId[] = L"ValvePosDtm-V2.1.DTMCore";
constexpr wchar_t kReference[] = L"3F2A9C10-7B4D-4E5F-8A9B-0123456789AB";
// Fills the ratio cell when the libxml2 time is zero and no ratio can be formed.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Milliseconds per call of work, the median of the runs.
double PerCall(const DocumentBenchSettings& settings, const std::function<void()>& work) {
  // Each run times a whole batch, because one call may be too short to time well. A batch of 5
  // calls that takes 0.010 s counts as 2 ms per call. The number of repeats is the divisor and
  // must not be zero.
  std::vector<double> runs;
  for (int run = 0; run < settings.runs; ++run) {
    const Timing timing = Time([&] {
      for (int i = 0; i < settings.repeats; ++i) work();
    });
    runs.push_back(timing.wall * 1000 / settings.repeats);
  }
  return Median(runs);
}

// The caller converts the text to UTF-8 beforehand, so only the parse and the release of the tree
// are timed.
double LibXmlParse(const DocumentBenchSettings& settings, const std::string& utf8) {
  return PerCall(settings, [&] {
    xmlDocPtr document = xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), "document.xml", nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    if (!document) throw std::runtime_error("libxml2 does not parse the document");
    xmlFreeDoc(document);
  });
}

// The DTM's parse of a document: the platform's DOM, as the DTM loads what it receives.
void DomParse(const std::wstring& text) {
  // A new DOM object per call means that its creation and release, and the copy of the text into a
  // BSTR, are part of the parse figure.
  IXMLDOMDocument2Ptr document;
  if (FAILED(document.CreateInstance(CLSID_DOMDocument30))) throw std::runtime_error("no DOM document");
  document->Putasync(VARIANT_FALSE);
  if (document->loadXML(_bstr_t(text.c_str())) != VARIANT_TRUE) throw std::runtime_error("the DOM does not parse the document");
}

void AddRow(const DocumentBenchSettings& settings, Table& table, const std::string& label, const std::wstring& text,
            double build, double parse, double validate) {
  // The other three times arrive already measured; only the yardstick is taken here. A parse of 2
  // ms against 0.5 ms for libxml2 gives the ratio 4.
  const double libxml = LibXmlParse(settings, platform::ToUtf8(text));
  table.Add(label, {static_cast<double>(platform::ToUtf8(text).size()), build, parse, validate, libxml,
                    libxml > 0 ? parse / libxml : kNone});
}

// Validation as the DTM validates a document: its XML loader with the schema cache of the frame's
// schema folder, loaded as the DTM loads it at IDtm::Environment (every schema of the folder and its
// sub-folders). The cache is let go afterwards, so the loader is left as it was found.
class DtmValidation {
 public:
  DtmValidation() {
    const std::wstring folder = frame::HartChannel::DefaultSchemaFolder(frame::HartFdtVersion::Fdt121);
    if (!GetXMLLoader()->LoadSchemasFromFolder(_bstr_t(folder.c_str()), true))
      throw std::runtime_error("the frame's schemas do not load from " + platform::ToUtf8(folder));
  }
  ~DtmValidation() { GetXMLLoader()->ReleaseSchemaCache(); }
  // A copy would release the loader's cache in its destructor while the first object still counts
  // on it.
  DtmValidation(const DtmValidation&) = delete;
  DtmValidation& operator=(const DtmValidation&) = delete;

  // Throws CBaseException (0x20E) when the document does not validate.
  static void Validate(const _bstr_t& document) { GetXMLLoader()->Validate(L"benchmark document", document, true); }
};

std::wstring InformationDocument() {
  frame::StandInFrame frame;
  frame::DtmStart start;
  start.last = frame::LifeCycleStep::Config;
  if (frame.CreateDtm(kProgId, L"Positioner_1", start) != S_OK) throw std::runtime_error("creating an instance up to Config");
  std::wstring text;
  // Starts as a failure, so that only an actual call of GetInformation can turn it into success.
  HRESULT hr = E_FAIL;
  frame.RunOnFrameThread([&] {
    // Lives inside the lambda, so the interface is released on the frame's thread and before
    // ReleaseDtm below.
    IDtmInformationPtr information(frame.Dtm(L"Positioner_1"));
    BSTR out = nullptr;
    hr = information ? information->GetInformation(&out) : E_NOINTERFACE;
    text = platform::BstrToWString(out);
    // The caller owns the returned BSTR; its text has been copied by now, and freeing a null one
    // is harmless.
    SysFreeString(out);
  });
  // Comes before the result is tested, so that a failed call does not leave the instance behind.
  frame.ReleaseDtm(L"Positioner_1");
  if (FAILED(hr) || text.empty()) throw std::runtime_error("IDtmInformation::GetInformation failed");
  return text;
}

}  // namespace

bool RunDocumentBench(const DocumentBenchSettings& settings, Table& table, std::string& error) {
  table.title = "4. Documents (ms per document, median of " + std::to_string(settings.runs) + " runs of " +
                std::to_string(settings.repeats) + ")";
  // The order must match the list of values that AddRow passes to Table::Add.
  table.columns = {"bytes", "build", "parse", "validate", "libxml2 parse", "parse ratio"};
  table.note =
      "information: IDtmInformation::GetInformation of a configured instance (built, validated by the DTM and\n"
      "  serialized), parsed by the DOM, validated by the DTM's XML loader against the frame's schemas;\n"
      "  request: the DTM's HART data-exchange request of command 3, validated as the channel loads it;\n"
      "  response: the channel's answer with 24 data bytes, read by the DTM's HART reader, validated as the information.";
  try {
    const std::wstring information = InformationDocument();
    const double informationBuild = [&] {
      frame::StandInFrame frame;
      frame::DtmStart start;
      start.last = frame::LifeCycleStep::Config;
      if (frame.CreateDtm(kProgId, L"Positioner_1", start) != S_OK) throw std::runtime_error("creating an instance up to Config");
      double perCall = 0;
      frame.RunOnFrameThread([&] {
        IDtmInformationPtr info(frame.Dtm(L"Positioner_1"));
        if (!info) throw std::runtime_error("no IDtmInformation");
        // The timing loop runs inside the frame thread's call, so neither the switch to that
        // thread nor the start of the instance enters the figure.
        perCall = PerCall(settings, [&] {
          BSTR out = nullptr;
          if (FAILED(info->GetInformation(&out))) throw std::runtime_error("IDtmInformation::GetInformation failed");
          SysFreeString(out);
        });
      });
      frame.ReleaseDtm(L"Positioner_1");
      return perCall;
    }();
    // Validate is static but needs the schema cache that this object holds, so the object has to
    // live until the response row is done.
    const DtmValidation validation;
    const _bstr_t informationText(information.c_str());
    AddRow(settings, table, "information", information, informationBuild,
           PerCall(settings, [&] { DomParse(information); }),
           PerCall(settings, [&] { DtmValidation::Validate(informationText); }));

    const _bstr_t reference(kReference);
    const std::wstring request = CHartXMLBuilder().BuildDataExchangeRequest(3, reference, L"").wstr();
    // Loaded once for all repeats; the request row validates against this collection, not against
    // the cache of the DTM's loader.
    IXMLDOMSchemaCollectionPtr schemas;
    std::wstring schemaError;
    if (FAILED(frame::HartDocuments::LoadSchemas(frame::HartChannel::DefaultSchemaFolder(frame::HartFdtVersion::Fdt121),
                                                 frame::HartDocuments::RequestSchemaFiles(), schemas, &schemaError)))
      throw std::runtime_error("the HART schemas do not load: " + platform::ToUtf8(schemaError));
    // ParseRequest also fills a HartRequest, so this row's validate figure includes reading the
    // document's content, unlike the other two rows.
    const double requestValidate = PerCall(settings, [&] {
      frame::HartRequest parsed;
      std::wstring why;
      if (!frame::HartDocuments::ParseRequest(frame::HartRequestKind::Transaction, request, schemas, parsed, why))
        throw std::runtime_error("the request does not validate: " + platform::ToUtf8(why));
    });
    AddRow(settings, table, "HART request", request,
           PerCall(settings, [&] { (void)CHartXMLBuilder().BuildDataExchangeRequest(3, reference, L""); }),
           PerCall(settings, [&] { DomParse(request); }), requestValidate);

    frame::HartReply reply;
    reply.data.assign(24, 0x41);
    const std::wstring response = frame::HartDocuments::DataExchangeResponse(3, kReference, reply);
    // This row's parse figure comes from the DTM's HART reader instead of DomParse, so its ratio
    // compares that reader, including the fetch of the command number, with libxml2.
    const double responseParse = PerCall(settings, [&] {
      CHartXMLExtractor extractor;
      extractor.LoadXML(_bstr_t(response.c_str()));
      (void)extractor.GetCommandNumber();
    });
    const _bstr_t responseText(response.c_str());
    AddRow(settings, table, "HART response", response,
           PerCall(settings, [&] { (void)frame::HartDocuments::DataExchangeResponse(3, kReference, reply); }),
           responseParse, PerCall(settings, [&] { DtmValidation::Validate(responseText); }));
  } catch (const CBaseException& e) {
    // Rows added before the exception stay in the table, so a caller has to go by the return
    // value.
    error = "framework error: " + platform::ToUtf8(e.GetAdditionalInfo().wstr());
    return false;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

}  // namespace bench
