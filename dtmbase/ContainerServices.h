// IContainerServices: the services of the frame's container that the DTM's own objects ask for:
// opening and closing the user interfaces that the frame hosts, the lock of the DTM's data set in
// the frame's project, another DTM of the project by its system tag, whether a child DTM requires
// a protocol, user dialogs, the container itself, and the project's topology below this DTM (the
// system tags of the child DTMs, creating and deleting a child DTM under one of the DTM's
// channels).
//
// Each service is one synchronous call into the frame through an interface fetched anew on the
// calling thread; any thread that has initialized COM may call. The frame link object implements
// the face.
#pragma once

#include <vector>

#include "platform/com/Bstr.h"
#include "platform/fdt/FdtInterfaces.h"

class IContainerServices {
 public:
  virtual ~IContainerServices() = default;
  // Asks the frame to open the user interface of the function that the function-call document
  // names; true when the frame agreed. Never throws.
  virtual bool OpenActiveXRequest(const _bstr_t& functionCall) = 0;
  // Asks the frame to close the user interface opened under the invoke id: decoupled, later on
  // the DTM's message window thread (the answer is whether the request could be posted);
  // otherwise at once (the answer is the frame's). Never throws.
  virtual bool CloseActiveXRequest(const _bstr_t& invokeId, bool decoupled) = 0;
  // The frame's IFdtContainer::LockDataSet and UnlockDataSet: true when the frame agreed; a
  // failing call answers false. Never throw.
  virtual bool LockDataSet() = 0;
  virtual bool UnlockDataSet() = 0;
  // Another DTM of the project, as the frame hands it out; empty when the frame does not. Every
  // call counts as one hand-out, which ReleaseDTMForSystemTag gives back. Never throws.
  virtual IDtmPtr GetDTMForSystemTag(const _bstr_t& systemTag) = 0;
  // Gives a DTM obtained by GetDTMForSystemTag back; true when the frame took it. Never throws.
  virtual bool ReleaseDTMForSystemTag(const _bstr_t& systemTag) = 0;
  // Whether the child DTM of the system tag requires the protocol (its bus categories that are
  // required or say nothing, compared without case). Never throws.
  virtual bool IsProtocolRequired(const _bstr_t& systemTag, const _bstr_t& protocolId) = 0;
  // Appends the system tags of the DTMs that the frame has below the channel path of the DTM of
  // the system tag, in document order; failures are only logged.
  virtual void GetLinkedDTMs(const _bstr_t& systemTag, const _bstr_t& channelPath, std::vector<_bstr_t>& systemTags) = 0;
  // Shows the FDT user-message document through the frame and answers the frame's answer
  // document; the empty text when the frame did not show it. Never throws.
  virtual _bstr_t UserDialog(const _bstr_t& userMessage) = 0;
  // The frame's container for the calling thread; empty before the frame gave one.
  virtual IFdtContainerPtr GetFrameContainer() = 0;
  // Appends the system tags of the child DTMs below the DTM's channel of that name. Throws
  // CBaseException.
  virtual void GetChildren(const _bstr_t& channelName, std::vector<_bstr_t>& systemTags) = 0;
  // Deletes the child DTM of the system tag below the DTM's channel of that name. Throws
  // CBaseException.
  virtual void DeleteChild(const _bstr_t& channelName, const _bstr_t& childSystemTag) = 0;
  // Creates a child DTM below the DTM's channel of that name from the description and answers the
  // frame's answer. Throws CBaseException.
  virtual _bstr_t CreateChild(const _bstr_t& channelName, const _bstr_t& childDescription) = 0;
};
