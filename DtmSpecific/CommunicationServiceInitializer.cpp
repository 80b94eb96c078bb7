#include "DtmSpecific/CommunicationServiceInitializer.h"

#include "DeviceModel/DescriptionInitializers.h"
#include "DeviceModel/DownloadService.h"
#include "DeviceModel/UploadService.h"
#include "DtmSpecific/InitializerGuard.h"

namespace {

// The configuration block (133) comes second, so that `valve_chara_byte` and `actuator_size` are
// read before the characteristic points and control parameters whose visibility they decide.
// `mxt_cmd_num` and `response_code` have no read command: the read passes them over.
constexpr ULONG kUploadIds[] = {
    87,  14,  37,  40,  44,  48,  53,  56,  60,  64,              // mode, 133, characteristic 142 to 156
    91,  90,                                                      // cut-off points 204, 202
    106, 105, 125, 128, 132, 136, 151, 150, 155, 154,             // 208/10, 9, 16 to 19, 31, 30, 35, 34
    4,   17,  18,  25,  28,  32,                                  // -, 135, 164, 138, 140, 158
    68,  69,  73,  76,                                            // 1, 1, 15, 2
    84,  85,  86,  88,  89,  92,  94,                             // 193 to 195, 198, 200, 206, 192
    95,  96,  98,  99,  100, 101, 102, 103, 104, 107,             // 208/0 to 8, 11
    140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 152, 153,   // 208/20 to 29, 32, 33
    156, 157,                                                     // 208/36, 37
    161, 171, 174, 207,                                           // 188, 251, 130/8, -
    209, 2,   219, 224,                                           // 0, 13, 12, 16
};

// The download also writes the simulation set-points (161, 163), the ramp (177) and the
// accumulated counters (total stroke, cycles, shut-offs, the travel-rate counters by 131/8) from
// the data set, so that a data set restores a device whose electronics were replaced.
constexpr ULONG kDownloadIds[] = {
    9,   23,  24,  25,  28,  32,                                  // 134, 161, 163, 139, 141, 159
    36,  40,  44,  48,  52,  56,  60,  64,                        // characteristic 143 to 157
    69,  73,  77,  79,  80,                                       // 44, 34, 47, 35, 35
    87,  88,  89,  90,  91,                                       // 197, 199, 201, 203, 205
    95,  96,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107,   // 209/0 to 11
    124, 128, 132, 136,                                           // 209/16 to 19
    140, 141, 142, 143, 144, 145, 146, 147, 148, 149,             // 209/20 to 29
    150, 151, 152, 153, 154, 155, 156, 157,                       // 209/30 to 37
    161, 165, 174,                                                // 189, 177, 131/8
    1,   2,   219, 224,                                           // 6, 18, 17, 19
};

}  // namespace

const std::span<const ULONG> kUploadList{kUploadIds};
const std::span<const ULONG> kDownloadList{kDownloadIds};

CCommunicationServiceInitializer::CCommunicationServiceInitializer(IUploadService* uploadService,
                                                                   IDownloadService* downloadService)
    : CCommunicationServiceInitializerBase(uploadService, downloadService) {}

CCommunicationServiceInitializer::~CCommunicationServiceInitializer() = default;

void CCommunicationServiceInitializer::Initialize() {
  CInitializerGuard guard(
      CODE_LOCATION(L"CCommunicationServiceInitializer::Initialize", ".\\DtmSpecific\\CommunicationServiceInitializer"));
  guard.Run([this] {
    for (ULONG id : kUploadList) m_pUploadService->AddParameter(id);
    for (ULONG id : kDownloadList) m_pDownloadService->AddParameter(id);
  });
  guard.LogFailure();
}
