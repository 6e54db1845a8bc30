// The flow solver of an end-fed dual-cavity slot die: the map of its stages.
//
// This header declares nothing itself; it includes every stage, one header per
// stage, so that a caller who wants the whole solver includes one file.  A
// stage's source and a test of one stage include that stage's header.
//
//   Stage                                   Header                Main entries
//   --------------------------------------  --------------------  ------------------------------------
//   checked arithmetic                      FloatingPoint.h       Real, FloatingPointFault, Power, Hoisted
//   unchecked arithmetic of the hot loops   FastReal.h            FastReal, FaultWatch
//   model state (inputs, columns)           ModelState.h          DieInput, StationTable, ModelState
//   fixed message texts                     Messages.h            kCode001Message, ...
//   text to number                          NumberText.h          TextToFloat, TryTextToFloat, ConversionError
//   parameter texts                         FieldTexts.h          FieldTexts, ReadDieInput
//   geometry                                Geometry.h            DieGeometry
//   die body: gap profiles, opening         DieBody.h             DieBody, LoadedGaps, ClosedGap
//   adjustable lip: bolts, their response   Lip.h                 Lip, LipResponse, BodyWithLip
//   rheology passes                         Rheology.h            RunConstants, InitialPass, UpdatePass, MeltScope
//   initial estimate                        InitialEstimate.h     InitialEstimate, SlotPressureDrop
//   flow derivatives                        FlowDerivatives.h     FlowDerivatives, SlotLeak, FlowTerms
//   integrator                              RungeKuttaGill.h      RungeKuttaGillStep
//   sweep                                   MarchingSweep.h       MarchingSweep, ContextOf
//   shooting                                ShootingIteration.h   ShootingIteration
//                                           ShootingBracket.h     ShootingBracket, WithinTolerance
//   post-processing                         PostProcess.h         PostProcess, RmsDeviation
//   outcomes, exceptions to outcomes        Outcome.h             Outcome, OutcomeName, FailureOf
//   solver run and its outcome              RunSolver.h           RunSolver, SolverOutcome
//   solving mode                            SolveMode.h           SolveMode, SolveModeName, ParseSolveMode
//   precise mode (multiple shooting)        PreciseSolver.h       RunPreciseSolver, PreciseOutcome
//                                           NewtonSystem.h        unknowns, Residual, ResidualAndJacobian
//                                           NewtonIteration.h     Newton (damped, chord steps)
//                                           PreciseCheck.h        PreciseCheck, CheckedAgainstStages
//                                           PreciseDiagnostics.h  PreciseDiagnostics, Diagnose
//                                           Continuation.h        FollowPath
//                                           Dual.h                Dual, StationDual, ParameterDual
//                                           BandedLinearSystem.h  BandedLinearSystem
//   a material's melt law (formulas, shift) MeltLaw.h             MeltLaw, Viscosity, ShiftFactor
//   a material as a run holds it            Material.h            Material, ResolvedMaterial, MaterialFiles
//   the melt's slot and cavity relations    Melt.h                Melt, SetMelt, MeltSlotRate
//                                           PowerLawRelations.h   PowerLawRelations (closed forms)
//                                           MeltTable.h           MeltTable (Cross, Carreau-Yasuda)
//                                           MeltNumerics.h        Finite, InvertInLogs, MomentLogSlopes
//                                           MeltParameters.h      MeltParameter, MeltParameters
//   sensitivities of a solved die           Sensitivity.h         DieSensitivities
//   exit flows' derivatives by lip bolt     LipSensitivity.h      LipFlowDerivatives
//   melt temperatures (heater zones)        Thermal.h             ThermalSetup, EnergyBalance, ThermalUpdate
//
// A run computes, in this order: DieGeometry, the RunConstants with
// InitialPass, InitialEstimate, ShootingIteration (MarchingSweep + UpdatePass
// per trial) and, after convergence, PostProcess.  Every stage works on a
// ModelState passed by reference.  Floating-point faults (FloatingPoint.h)
// leave every stage as a FloatingPointFault at the formula where they happen;
// the entries written before it stay as written.  RunSolver turns them, like
// every other failure, into the kind of its SolverOutcome.  The precise mode
// (RunPreciseSolver) solves the same discrete model by Newton's method on all
// stations at once and checks its result with the same stages.
#pragma once

#include "solver/BandedLinearSystem.h"
#include "solver/Continuation.h"
#include "solver/DieBody.h"
#include "solver/Dual.h"
#include "solver/FastReal.h"
#include "solver/FieldTexts.h"
#include "solver/FloatingPoint.h"
#include "solver/FlowDerivatives.h"
#include "solver/Geometry.h"
#include "solver/InitialEstimate.h"
#include "solver/Lip.h"
#include "solver/LipSensitivity.h"
#include "solver/MarchingSweep.h"
#include "solver/Material.h"
#include "solver/Melt.h"
#include "solver/MeltLaw.h"
#include "solver/MeltNumerics.h"
#include "solver/MeltParameters.h"
#include "solver/MeltTable.h"
#include "solver/Messages.h"
#include "solver/ModelState.h"
#include "solver/NewtonIteration.h"
#include "solver/NewtonSystem.h"
#include "solver/NumberText.h"
#include "solver/Outcome.h"
#include "solver/PostProcess.h"
#include "solver/PowerLawRelations.h"
#include "solver/PreciseCheck.h"
#include "solver/PreciseDiagnostics.h"
#include "solver/PreciseSolver.h"
#include "solver/Rheology.h"
#include "solver/RunSolver.h"
#include "solver/RungeKuttaGill.h"
#include "solver/Sensitivity.h"
#include "solver/ShootingBracket.h"
#include "solver/ShootingIteration.h"
#include "solver/SolveMode.h"
#include "solver/Thermal.h"
