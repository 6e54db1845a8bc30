// The model state: the one body of data on which a calculation works.
//
// DieInput holds the 21 parameters in their canonical order (the order of the
// report's input section and of a data file), the two constants derived from
// them and the result file name.  StationTable holds one column per report
// column; entry i belongs to station (profiles) or interval (everything else)
// i.  Every number is a checked Real (FloatingPoint.h), so every formula on
// the model is checked.
//
// The desktop program owns one ModelState for its whole life; tests and batch
// runs make their own.  A fresh object is all zeros, like the program at start.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "solver/FloatingPoint.h"

namespace tarnivel {

class Melt;           // Melt.h
struct ThermalSetup;  // Thermal.h
struct DieBody;       // DieBody.h

inline constexpr int kStations = 101;   // station 1 at x = 0, station 101 at x = W
inline constexpr int kIntervals = 100;  // interval i runs from station i to i + 1

// Pressures are computed in Pa and shown in MPa.
inline constexpr double kPaPerMPa = 1000000.0;

// One value per station or interval, numbered as the report numbers its rows.
//
// Entry 0 is never used: stations and intervals count from 1, and the formulas
// index the columns with those numbers, so a formula reads like its equation
// (P1[i + 1] is the pressure at the end of interval i).  Entry 101 exists for
// the profiles, which have one station more than there are intervals
// (Q1[101] is the far-end flow the shooting iteration drives to zero); in an
// interval column it stays zero, and nothing reads it.
using Column = std::array<Real, kStations + 1>;

template <typename T>
struct BasicDieInput {
  // Zone 1: cavity 1 and slot 1.
  T Ain1 = 0.0;        // cm2, cavity-1 area at the inlet end
  T TaperGamma = 0.0;  // -, taper exponent of the cavity-1 area
  T Pein1 = 0.0;       // cm, cavity-1 perimeter at the inlet end
  T Lin1 = 0.0;        // cm, slot-1 length at the inlet end
  T Lend1 = 0.0;       // cm, slot-1 length at the far end
  T W = 0.0;           // cm, die width
  T H1 = 0.0;          // cm, slot-1 gap
  T Lambda1 = 0.0;     // -, shape factor for viscous friction of cavity 1
  T Alpha1 = 0.0;      // -, shape factor for inertia of cavity 1
  // Zone 2: cavity 2 and slot 2.
  T A2 = 0.0;       // cm2
  T Pe2 = 0.0;      // cm
  T L2 = 0.0;       // cm
  T H2 = 0.0;       // cm
  T Lambda2 = 0.0;  // -
  T Alpha2 = 0.0;   // -
  // Material and operating condition.
  T Eta0 = 0.0;     // Pa.s, reference viscosity
  T Gamma0 = 0.0;   // 1/s, reference shear rate
  T PowerN = 0.0;   // -, power-law index n
  T GammaCr = 0.0;  // 1/s, critical shear rate
  T Rho = 0.0;      // g/cm3, density
  T Qin = 0.0;      // cm3/s, flow rate entering cavity 1

  // Derived by ReadDieInput.
  T EtaCr = 0.0;  // Pa.s, plateau viscosity: the power law at GammaCr
  T Theta = 0.0;  // rad, inclination of cavity 1, arctan((Lin1 - Lend1) / W)

  std::string ResultFileName;

  // The melt when it is not given by parameters 16-19 alone: set with
  // SetMelt (Melt.h); null for the die's own law.
  std::shared_ptr<const Melt> melt;

  // The heater zones and the melt's heat (Thermal.h), or null for the
  // isothermal die.  Needs a melt with a temperature shift.
  std::shared_ptr<const ThermalSetup> thermal;

  // The die body (machined gap profiles, opening under pressure), or null
  // for a rigid die with the gaps H1 and H2.
  std::shared_ptr<const DieBody> dieBody;
};

// The die as the solver reads it.  A parameter dual (Dual.h) in place of Real
// carries the derivatives of every formula with respect to one parameter.
using DieInput = BasicDieInput<Real>;

inline constexpr int kParameterCount = 21;

// One parameter of DieInput, in canonical order, with the default text of its
// field, whether the desktop window lets the user edit it, and its unit and
// meaning as the batch front end's --help lists them.
struct ParameterInfo {
  std::string_view name;
  Real DieInput::*member;
  std::string_view defaultText;
  bool enabled;
  std::string_view unit;
  std::string_view meaning;
};

inline constexpr std::array<ParameterInfo, kParameterCount> kParameters{{
    {"Ain1", &DieInput::Ain1, "4.1804", true, "cm2", "cross-sectional area of cavity 1 at the inlet end"},
    {"TaperGamma", &DieInput::TaperGamma, "0.1", true, "-", "taper exponent of the cavity-1 area"},
    {"Pein1", &DieInput::Pein1, "8.5558", true, "cm", "perimeter of cavity 1 at the inlet end"},
    {"Lin1", &DieInput::Lin1, "3.0", true, "cm", "length of slot 1 at the inlet end"},
    {"Lend1", &DieInput::Lend1, "2.5", true, "cm", "length of slot 1 at the far end"},
    {"W", &DieInput::W, "66.0", true, "cm", "die width"},
    {"H1", &DieInput::H1, "0.04", true, "cm", "gap of slot 1"},
    {"Lambda1", &DieInput::Lambda1, "14.6", false, "-", "shape factor for viscous friction of cavity 1"},
    {"Alpha1", &DieInput::Alpha1, "1.3", true, "-", "shape factor for inertia of cavity 1"},
    {"A2", &DieInput::A2, "3.0", true, "cm2", "cross-sectional area of cavity 2"},
    {"Pe2", &DieInput::Pe2, "7.1056", true, "cm", "perimeter of cavity 2"},
    {"L2", &DieInput::L2, "2.5", true, "cm", "length of slot 2"},
    {"H2", &DieInput::H2, "0.04", true, "cm", "gap of slot 2"},
    {"Lambda2", &DieInput::Lambda2, "14.8", false, "-", "shape factor for viscous friction of cavity 2"},
    {"Alpha2", &DieInput::Alpha2, "1.3", true, "-", "shape factor for inertia of cavity 2"},
    {"Eta0", &DieInput::Eta0, "10.0", false, "Pa.s", "reference viscosity"},
    {"Gamma0", &DieInput::Gamma0, "1.0", false, "1/s", "reference shear rate"},
    {"PowerN", &DieInput::PowerN, "0.5", false, "-", "power-law index n"},
    {"GammaCr", &DieInput::GammaCr, "50.0", false, "1/s", "critical shear rate"},
    {"Rho", &DieInput::Rho, "1.2", true, "g/cm3", "density"},
    {"Qin", &DieInput::Qin, "33.0", true, "cm3/s", "flow rate entering cavity 1"},
}};

// The parameters' members in a die of any scalar, in the order of kParameters.
template <typename T>
inline constexpr std::array<T BasicDieInput<T>::*, kParameterCount> kParameterMembers{
    &BasicDieInput<T>::Ain1,   &BasicDieInput<T>::TaperGamma, &BasicDieInput<T>::Pein1,   &BasicDieInput<T>::Lin1,
    &BasicDieInput<T>::Lend1,  &BasicDieInput<T>::W,          &BasicDieInput<T>::H1,      &BasicDieInput<T>::Lambda1,
    &BasicDieInput<T>::Alpha1, &BasicDieInput<T>::A2,         &BasicDieInput<T>::Pe2,     &BasicDieInput<T>::L2,
    &BasicDieInput<T>::H2,     &BasicDieInput<T>::Lambda2,    &BasicDieInput<T>::Alpha2,  &BasicDieInput<T>::Eta0,
    &BasicDieInput<T>::Gamma0, &BasicDieInput<T>::PowerN,     &BasicDieInput<T>::GammaCr, &BasicDieInput<T>::Rho,
    &BasicDieInput<T>::Qin};

static_assert([] {
  for (int k = 0; k < kParameterCount; ++k) {
    if (kParameterMembers<Real>[k] != kParameters[k].member) return false;
  }
  return true;
}());

inline constexpr std::string_view kDefaultResultFileName = "Result.txt";

// Index into kParameters by member name, or -1.
int FindParameter(std::string_view name);

struct StationTable {
  // Geometry, per interval (Die geometry stage).
  Column X{};    // cm, start of the interval
  Column A1{};   // cm2
  Column Pe1{};  // cm
  Column Dh1{};  // cm
  Column L1{};   // cm
  Column H1{};   // cm
  Column A2{};   // cm2
  Column Pe2{};  // cm
  Column Dh2{};  // cm
  Column L2{};   // cm
  Column H2{};   // cm
  // Profiles, per station 1 to 101 (initial estimate, marching sweep).
  Column P1{};  // Pa
  Column Q1{};  // cm3/s
  Column P2{};  // Pa
  Column Q2{};  // cm3/s
  // Leak flows and rheology, per interval (initial and update passes).
  Column DelQ1{};       // cm3/s leaving cavity 1 through slot 1
  Column DelQ2{};       // cm3/s leaving cavity 2 through slot 2, i.e. the die
  Column APP_SR_C1{};   // 1/s
  Column APP_VIS_C1{};  // Pa.s
  Column SR_S1{};       // 1/s
  Column VIS_S1{};      // Pa.s
  Column N_S1{};        // -
  Column APP_SR_C2{};   // 1/s
  Column APP_VIS_C2{};  // Pa.s
  Column SR_S2{};       // 1/s
  Column VIS_S2{};      // Pa.s
  Column N_S2{};        // -
  // Results, per interval (post-processing).
  Column Q_DIFF1{};  // %, deviation of DelQ1 from the uniform share Qin / 100
  Column Q_DIFF2{};  // %
  Column RTime{};    // s, residence time of the melt leaving through the interval
};

// The geometry, cavity viscosities and slot indices of the station whose
// interval is being integrated; the flow derivatives read nothing else of the
// station table.
// Written for any scalar type (Real for the shooting iteration); a dual
// number carries derivatives through the same formulas.
template <typename S>
struct BasicStationContext {
  S H1 = 0.0;
  S L1 = 0.0;
  S APP_VIS_C1 = 0.0;
  S A1 = 0.0;
  S Pe1 = 0.0;
  S N_S1 = 0.0;
  S H2 = 0.0;
  S L2 = 0.0;
  S APP_VIS_C2 = 0.0;
  S A2 = 0.0;
  S Pe2 = 0.0;
  S N_S2 = 0.0;
};
using StationContext = BasicStationContext<Real>;

// The thermal model's columns (Thermal.h), per interval; untouched and
// unread without a thermal setup.
struct HeatTable {
  std::array<int, kStations + 1> zone{};  // 1-based heater zone of the interval
  Column wall{};                          // deg C, Tw
  Column cavity1{};                       // deg C, Tc1
  Column slot1Mean{};                     // deg C, length-mean temperature of slot 1
  Column slot1Out{};                      // deg C, slot 1's outlet (into cavity 2, or cavity 1 reversed)
  Column cavity2{};                       // deg C, Tc2
  Column slot2Mean{};                     // deg C
  Column exit{};                          // deg C, slot 2's outlet
  // Dissipation, Pa.cm3/s: cavities' friction, slots' pressure work dp |DelQ|.
  Column cavity1Dissipation{};
  Column cavity2Dissipation{};
  Column slot1Dissipation{};
  Column slot2Dissipation{};
  // Shift ratios aT(T) / aT(inlet) of the cavity cells and the slots' means.
  Column shiftC1{};
  Column shiftC2{};
  Column shiftS1{};
  Column shiftS2{};
  Real rhoCp = 0;  // Pa/K (J/(m3.K)), rho cp
};

struct ModelState {
  DieInput input;
  StationTable table;
  HeatTable heat;       // with input.thermal only
  Real P1Guess = 0;     // Pa, first cavity-1 entrance pressure; step base of its iteration
  Real P2Guess = 0;     // Pa, the same for cavity 2
  Real DelQ2Rms = 0;    // cm3/s, RMS deviation of DelQ2 from its mean
  Real Uniformity = 0;  // -, 1 - DelQ2Rms / mean(DelQ2)
  StationContext context;
};

}  // namespace tarnivel
