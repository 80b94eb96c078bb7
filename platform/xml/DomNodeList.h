// A node list: a snapshot of the nodes a call found (childNodes, selectNodes,
// getElementsByTagName). Changing the tree afterwards does not change the list, so removing the
// listed nodes while walking it is safe.
#pragma once

#include <vector>

#include "platform/xml/DomNode.h"
#include "platform/xml/DomObject.h"

namespace platform::xml {

class DomNodeList final : public DomObject<IXMLDOMNodeList> {
 public:
  // Takes over one reference of each node.
  explicit DomNodeList(std::vector<DomNodeBase*> nodes) : nodes_(std::move(nodes)) {}

  // An index outside the list gives null and S_FALSE.
  STDMETHODIMP get_item(LONG index, IXMLDOMNode** item) override;
  STDMETHODIMP get_length(LONG* length) override;
  // The next node of the walk (null and S_FALSE after the last).
  STDMETHODIMP raw_nextNode(IXMLDOMNode** item) override;
  STDMETHODIMP raw_reset() override;
  STDMETHODIMP get__newEnum(IUnknown** enumerator) override;

 private:
  ~DomNodeList() override;
  std::vector<DomNodeBase*> nodes_;
  size_t next_ = 0;
};

}  // namespace platform::xml
