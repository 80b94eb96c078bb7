// The FDTConnectResponse document that stands for the parent's answer when it replies to a connect
// through the FDT 1.2 callback, which carries no parent version: version 0.0.0.0.
#pragma once

inline constexpr wchar_t kDefaultFdtConnectResponse[] =
    L"<?xml version='1.0'?>"
    L"\t\t  <FDT xmlns='x-schema:FDTConnectResponseSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:appId='x-schema:FDTApplicationIdSchema.xml'>"
    L"\t\t\t\t<ParentVersion>"
    L"\t\t\t\t\t<dtmInfo:FDTVersion major='0' minor='0' release='0' build='0' />"
    L"\t\t\t\t</ParentVersion>"
    L"\t\t  </FDT>";
