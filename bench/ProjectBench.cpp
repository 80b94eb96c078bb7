#include "bench/ProjectBench.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "frame/StandInFrame.h"
#include "frame/main/ServerRegistration.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Persist.h"
#include "platform/com/Stream.h"
#include "platform/fdt/Fdt.h"
#include "platform/win32/Module.h"

namespace bench {

namespace {

constexpr wchar_t kProgId[] = L"ValvePosDtm-V2.1.DTMCore";

std::string HresultText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
  return text;
}

void Check(HRESULT hr, const std::string& step) {
  if (hr != S_OK) throw std::runtime_error(step + ": " + HresultText(hr));
}

std::wstring Tag(int n) { return L"Positioner_" + std::to_wstring(n); }

frame::DtmStart ToConfig() {
  frame::DtmStart start;  // the first device type the DTM's information names
  start.last = frame::LifeCycleStep::Config;
  return start;
}

// One frame with one instance created and released, so that the library is loaded and its
// one-time work done before anything is timed.
void WarmUp() {
  frame::StandInFrame frame;
  Check(frame.CreateDtm(kProgId, Tag(0), ToConfig()), "creating an instance up to Config");
  Check(frame.ReleaseDtm(Tag(0)), "releasing it");
}

// The bytes of a memory stream, from its start.
std::vector<BYTE> StreamBytes(IStream* stream) {
  STATSTG stat{};
  Check(stream->Stat(&stat, STATFLAG_NONAME), "IStream::Stat");
  std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
  Check(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), "IStream::Seek");
  ULONG read = 0;
  if (!bytes.empty()) Check(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), "IStream::Read");
  if (read != bytes.size()) throw std::runtime_error("IStream::Read: the stream ended early");
  return bytes;
}

// Whether every instance a table made is gone again: the DTM library answers DllCanUnloadNow with
// S_OK only when none of its objects (nor a thread of one) is alive. An instance kept alive would
// carry its worker thread and memory into every later figure.
bool NoInstanceLeft(std::string& error) {
  HMODULE module = GetModuleHandleA(VALVEPOS_DTM_PATH);
  auto canUnload = module ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllCanUnloadNow")) : nullptr;
  if (!canUnload) {
    error = "the DTM library is not loaded";
    return false;
  }
  if (canUnload() != S_OK) {
    error = "DTM instances are still alive after their release";
    return false;
  }
  return true;
}

}  // namespace

bool RegisterDtm(std::string& error) {
  for (const char* path : {VALVEPOS_DTM_PATH, SUPPORT_LIBRARY_PATH}) {
    const HRESULT hr = frame::RegisterServer(path);
    if (FAILED(hr)) {
      error = std::string("registering ") + path + ": " + HresultText(hr);
      return false;
    }
  }
  return true;
}

bool RunInstanceBench(const ProjectBenchSettings& settings, Table& table, std::string& error) {
  table.title = "2. Instance cost (median of " + std::to_string(settings.runs) + " runs, one project each)";
  table.columns = {"ms to Configured", "resident MB", "ms to release"};
  table.note =
      "per instance: create, InitNew, Environment, InitNew(device type), Config through the stand-in frame;\n"
      "  resident memory from /proc/self/statm before and after; release: PrepareToRelease and the frame's release.";
  try {
    WarmUp();
    for (const int count : settings.instanceCounts) {
      std::vector<double> create, resident, release;
      for (int run = 0; run < settings.runs; ++run) {
        frame::StandInFrame frame;
        const size_t before = ResidentBytes();
        const Timing created = Time([&] {
          for (int i = 1; i <= count; ++i) Check(frame.CreateDtm(kProgId, Tag(i), ToConfig()), "creating an instance up to Config");
        });
        const size_t after = ResidentBytes();
        const Timing released = Time([&] {
          for (int i = 1; i <= count; ++i) Check(frame.ReleaseDtm(Tag(i)), "releasing an instance");
        });
        create.push_back(created.wall * 1000 / count);
        resident.push_back((static_cast<double>(after) - static_cast<double>(before)) / count / (1024.0 * 1024.0));
        release.push_back(released.wall * 1000 / count);
      }
      table.Add(std::to_string(count) + (count == 1 ? " instance" : " instances"),
                {Median(create), Median(resident), Median(release)});
    }
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return NoInstanceLeft(error);
}

bool RunDataSetBench(const ProjectBenchSettings& settings, Table& table, std::string& error) {
  table.title = "3. Data set (median of " + std::to_string(settings.dataSetRuns) + " runs of " +
                std::to_string(settings.roundTrips) + " round trips)";
  table.columns = {"bytes", "save ms", "load ms", "round trip ms"};
  table.note = "IPersistStreamInit::Save of a configured instance into a memory stream, Load of it into a new instance\n"
               "  through the frame's project stream (each round trip with a new instance, created, configured and\n"
               "  released by the frame outside the time).";
  try {
    frame::StandInFrame frame;
    Check(frame.CreateDtm(kProgId, Tag(1), ToConfig()), "creating an instance up to Config");
    CLSID clsid{};
    Check(CLSIDFromProgID(kProgId, &clsid), "reading the class of the DTM");
    std::vector<double> save, load;
    double bytes = 0;
    for (int run = 0; run < settings.dataSetRuns; ++run) {
      frame.RunOnFrameThread([&] {
        CComPtr<IPersistStreamInit> persist;
        Check(frame.DtmObject(Tag(1))->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)),
              "IPersistStreamInit of the DTM");
        // Each round trip on its own: a new stream and a new instance, so that the figure does
        // not depend on how many instances a run made. The new instance is the frame's: it opens
        // it from the saved data set and takes it through its life cycle to its release, since an
        // instance let go without IDtm::PrepareToRelease keeps itself alive.
        double saveSeconds = 0, loadSeconds = 0;
        for (int i = 0; i < settings.roundTrips; ++i) {
          CComPtr<IStream> stream;
          Check(CreateStreamOnHGlobal(nullptr, TRUE, &stream), "a memory stream");
          saveSeconds += Time([&] { Check(persist->Save(stream, FALSE), "IPersistStreamInit::Save"); }).wall;
          const std::vector<BYTE> saved = StreamBytes(stream);
          bytes = static_cast<double>(saved.size());
          frame.SetProjectStream(Tag(2), clsid, saved);
          Check(frame.ReopenDtm(Tag(2), std::nullopt), "a new instance");
          loadSeconds += Time([&] { Check(frame.RunStep(Tag(2), frame::LifeCycleStep::PersistLoad), "IPersistStreamInit::Load"); }).wall;
          Check(frame.RunStep(Tag(2), frame::LifeCycleStep::Environment), "IDtm::Environment of the loaded instance");
          Check(frame.RunStep(Tag(2), frame::LifeCycleStep::Config), "IDtm::Config of the loaded instance");
          Check(frame.ReleaseDtm(Tag(2)), "releasing the loaded instance");
        }
        save.push_back(saveSeconds * 1000 / settings.roundTrips);
        load.push_back(loadSeconds * 1000 / settings.roundTrips);
      });
    }
    Check(frame.ReleaseDtm(Tag(1)), "releasing the instance");
    table.Add("data set", {bytes, Median(save), Median(load), Median(save) + Median(load)});
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return NoInstanceLeft(error);
}

}  // namespace bench
