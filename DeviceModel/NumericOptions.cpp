#include "DeviceModel/NumericOptions.h"

#include <cmath>

CNumericRange::~CNumericRange() {
  // The rest of the chain goes one by one, not by a recursion as deep as the chain is long.
  CNumericRange* next = m_Next;
  while (next) {
    CNumericRange* after = next->m_Next;
    next->m_Next = nullptr;
    delete next;
    next = after;
  }
}

bool CNumericRange::Contains(double x) const {
  const bool aboveMinimum = m_Minimum <= x || std::fabs(m_Minimum - x) <= NUMERIC_RANGE_TOLERANCE;
  const bool belowMaximum = x <= m_Maximum || std::fabs(x - m_Maximum) <= NUMERIC_RANGE_TOLERANCE;
  return aboveMinimum && belowMaximum;
}

void CNumericOptions::SetRanges(CNumericRange* ranges) {
  if (ranges == m_Ranges) return;
  delete m_Ranges;
  m_Ranges = ranges;
}

void CNumericOptions::AddRange(CNumericRange* range) {
  if (!range) return;
  if (!m_Ranges) {
    m_Ranges = range;
    return;
  }
  CNumericRange* last = m_Ranges;
  for (;;) {
    if (last == range) return;
    if (!last->GetNext()) break;
    last = last->GetNext();
  }
  last->SetNext(range);
}
