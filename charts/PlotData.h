// The data of the charts of dies as plain structs - what tarnivel-batch
// --plot fills from its solved cases and the viewer from the reports and
// CSVs it reads: a die's curves across its width, a die's figures at the
// points of an operating window.  No Qt here.
#pragma once

#include <string>
#include <vector>

namespace tarnivel::charts {

struct Curve {
  std::vector<double> x;  // cm
  std::vector<double> y;
};

struct DieCurves {
  std::string name;                  // labels the die's curves when several are overlaid (the report's file name)
  double W = 0;                      // cm, die width: the x axis runs from 0 to the widest W
  std::string uniformityText;        // as printed, for the title of a single die
  std::string entrancePressureText;  // MPa, as printed
  Curve qDiff2;                      // %, at the middle of each interval
  Curve qDiff1;                      // %
  Curve p1;                          // MPa, at the stations
  Curve p2;                          // MPa
  // With a die body: each slot's machined gap and its gap under load (um) at
  // stations 1-100; empty for a rigid die.
  Curve machined1, machined2, loaded1, loaded2;
  // With a thermal model (deg C): the exit temperature (slot 2's outlet) and
  // the cavity cells' temperatures at the middle of each interval, and the
  // wall's zone setpoints as a step line (a point at each end of a zone);
  // empty for a melt at one temperature.
  Curve exitC, cavity1C, cavity2C, wallC;
  std::string exitMeanText;  // C, the exit temperature's mean weighted by the exit flow, as the report prints it

  bool hasDieBody() const { return !loaded1.x.empty(); }
  bool hasThermal() const { return !exitC.x.empty(); }
};

// One die's figures at the points of an operating window: NaN where a point
// did not solve.
struct WindowDie {
  std::string name;  // labels its curves when several dies are overlaid
  std::vector<double> uniformity;
  std::vector<double> pressureMPa;
};

}  // namespace tarnivel::charts
