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
//   parameter texts                         FieldTexts.h          FieldTexts, ReadDieInput
//   geometry                                Geometry.h            DieGeometry
//   rheology passes                         Rheology.h            RunConstants, InitialPass, UpdatePass
//   initial estimate                        InitialEstimate.h     InitialEstimate, SlotPressureDrop
//   flow derivatives                        FlowDerivatives.h     FlowDerivatives, SlotLeak, FlowTerms
//   integrator                              RungeKuttaGill.h      RungeKuttaGillStep
//   sweep                                   MarchingSweep.h       MarchingSweep, ContextOf
//   shooting                                ShootingIteration.h   ShootingIteration
//                                           ShootingBracket.h     ShootingBracket, WithinTolerance
//   post-processing                         PostProcess.h         PostProcess, RmsDeviation
//   solver run and its outcome              RunSolver.h           RunSolver, SolverOutcome
//   precise mode (multiple shooting)        PreciseSolver.h       RunPreciseSolver, PreciseOutcome
//                                           Dual.h                Dual, StationDual
//                                           BandedLinearSystem.h  BandedLinearSystem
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

#include "BandedLinearSystem.h"
#include "Dual.h"
#include "FastReal.h"
#include "FieldTexts.h"
#include "FloatingPoint.h"
#include "FlowDerivatives.h"
#include "Geometry.h"
#include "InitialEstimate.h"
#include "MarchingSweep.h"
#include "Messages.h"
#include "ModelState.h"
#include "PostProcess.h"
#include "PreciseSolver.h"
#include "Rheology.h"
#include "RunSolver.h"
#include "RungeKuttaGill.h"
#include "ShootingBracket.h"
#include "ShootingIteration.h"
