/*
 * Turns a change of one travel segment boundary into new ranges for the boundaries on either side
 * of it. The updater reads the stored values from the memory, passes them through the minimum and
 * maximum rules and writes the results as range 0 of each neighbour. It caches nothing, so each
 * run starts from what the memory holds at that moment.
 */
#include "DtmSpecific/TravelSegmentUpdaters.h"

#include <stdexcept>
#include <string>

#include "DeviceModel/NumericParameter.h"
#include "DeviceModel/VirtualMemory.h"

namespace {

// The clamps of the maxima of boundaries 1 to 15. Boundary 8's is 300.0, not the upper end 3.0:
// the device description defines it so, and its range therefore reaches past the upper end.
constexpr double kClamps[CTravelSegmentUpdater::kBoundaries - 1] = {3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 300.0,
                                                                    3.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0};

ULONG Id(ULONG boundary) { return CTravelSegmentUpdater::kFirstId + boundary - 1; }

CNumericParameter* Boundary(IVirtualMemory* memory, ULONG boundary) {
  auto* number = dynamic_cast<CNumericParameter*>(memory->GetNumericParameter(Id(boundary)));
  if (!number) throw std::runtime_error("Parameter " + std::to_string(Id(boundary)) + " is no numeric parameter");
  return number;
}

double StoredValue(IVirtualMemory* memory, ULONG boundary) { return Boundary(memory, boundary)->GetFloatValue(); }

}  // namespace

double TravelSegmentClamp(ULONG boundary) {
  // Boundary 16 is refused here although the constructor accepts it: it has no upper neighbour,
  // and kClamps ends with boundary 15.
  if (boundary < 1 || boundary >= CTravelSegmentUpdater::kBoundaries)
    throw std::out_of_range("Travel segment boundary " + std::to_string(boundary) + " has no maximum rule");
  return kClamps[boundary - 1];
}

double TravelSegmentMinimum(double lowerNeighbour) {
  const double minimum = lowerNeighbour + CTravelSegmentUpdater::kGap;
  // A lower neighbour at -2.0 gives -1.9999, which is lifted to -1.0; one at 0.5 gives 0.5001. NaN
  // fails the comparison and also ends at -1.0.
  return minimum >= CTravelSegmentUpdater::kLowestMinimum ? minimum : CTravelSegmentUpdater::kLowestMinimum;
}

double TravelSegmentMaximum(ULONG boundary, double upperNeighbour) {
  // Written as the test that passes, so that a neighbour that is not a number gets the clamp.
  const double clamp = TravelSegmentClamp(boundary);
  const double maximum = upperNeighbour - CTravelSegmentUpdater::kGap;
  // With 4.0 above it, boundary 7 is cut from 3.9999 to 3.0, while boundary 8 keeps 3.9999.
  return maximum <= clamp ? maximum : clamp;
}

CTravelSegmentUpdater::CTravelSegmentUpdater(IVirtualMemory* memory, COperations* operations, ULONG boundary)
    : CDescriptionUpdater(memory, operations), m_Boundary(boundary) {
  if (boundary < 1 || boundary > kBoundaries)
    throw std::out_of_range("Travel segment boundary " + std::to_string(boundary) + " does not exist");
}

void CTravelSegmentUpdater::Update() {
  if (!m_Memory->Contains(Id(m_Boundary))) return;
  for (ULONG neighbour : {m_Boundary + 1, m_Boundary - 1}) {
    // Owner 1 yields the neighbour 0 and owner 16 the neighbour 17; both are dropped here.
    if (neighbour < 1 || neighbour > kBoundaries) continue;
    CNumericParameter* boundary = Boundary(m_Memory, neighbour);
    if (neighbour > 1) boundary->SetMinimumValue(TravelSegmentMinimum(StoredValue(m_Memory, neighbour - 1)), 0);
    if (neighbour < kBoundaries)
      boundary->SetMaximumValue(TravelSegmentMaximum(neighbour, StoredValue(m_Memory, neighbour + 1)), 0);
  }
}
