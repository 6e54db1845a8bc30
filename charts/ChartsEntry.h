/* The chart library's one C entry point, for programs that load the library
 * only when they draw (tarnivel-batch --plot): a plain C interface, so that
 * the loader needs neither Qt nor the library's C++ symbols.  No Qt here. */
#ifndef TARNIVEL_CHARTS_ENTRY_H
#define TARNIVEL_CHARTS_ENTRY_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TARNIVEL_CHARTS_LIBRARY "libtarnivel_charts.so"
#define TARNIVEL_CHARTS_ENTRY "tarnivel_charts_draw_plots"
#define TARNIVEL_CHARTS_MAP_ENTRY "tarnivel_charts_draw_map"

/* Points (x[k], y[k]) for k below count; the arrays stay the caller's. */
typedef struct TarnivelCurve {
  const double* x;
  const double* y;
  int count;
} TarnivelCurve;

/* One die's results across its width: x in cm, deviations in %, pressures in
 * MPa; the two texts are shown in the titles as given when the die is drawn
 * alone, and the name labels its curves when several dies are overlaid. */
typedef struct TarnivelDieCurves {
  double W;
  const char* uniformityText;
  const char* entrancePressureText;
  TarnivelCurve qDiff2;
  TarnivelCurve qDiff1;
  TarnivelCurve p1;
  TarnivelCurve p2;
  const char* name;
} TarnivelDieCurves;

enum { TARNIVEL_PLOT_SVG = 0, TARNIVEL_PLOT_PNG = 1 };

/* Takes the bytes of the drawn file (valid during the call only). */
typedef void (*TarnivelPlotSink)(void* context, const char* bytes, size_t size);

/* Called with Qt's message when Qt cannot go on at all (no platform plugin
 * starts); it must not return, or Qt aborts the process. */
typedef void (*TarnivelFatalHandler)(const char* message);

/* Draws the three charts of the `count` dies (overlaid when more than one) in
 * `format` into memory and hands the file's bytes to `sink` (the caller
 * writes the file).  When no application runs yet,
 * Qt starts for the call on the offscreen platform, whatever QT_QPA_PLATFORM
 * says: a plot needs no display.  `fatal` may be NULL.  1 on success; 0 with
 * a message in `error` (cut to errorSize bytes, NUL-terminated) when the
 * drawing fails. */
typedef int (*TarnivelDrawPlotFunction)(const TarnivelDieCurves* dies, int count, int format, TarnivelPlotSink sink,
                                        void* context, TarnivelFatalHandler fatal, char* error, size_t errorSize);
int tarnivel_charts_draw_plots(const TarnivelDieCurves* dies, int count, int format, TarnivelPlotSink sink,
                               void* context, TarnivelFatalHandler fatal, char* error, size_t errorSize);

#define TARNIVEL_CHARTS_WINDOW_ENTRY "tarnivel_charts_draw_window"

/* One die's figures at `points` operating points (NaN where one did not solve). */
typedef struct TarnivelWindowDie {
  const char* name;
  const double* uniformity;
  const double* pressureMPa;
} TarnivelWindowDie;

/* The uniformity and the entrance pressure of the `count` dies across the
 * `points` points named by `labels`, drawn as tarnivel_charts_draw_plots draws. */
typedef int (*TarnivelDrawWindowFunction)(const char* const* labels, int points, const TarnivelWindowDie* dies,
                                          int count, int format, TarnivelPlotSink sink, void* context,
                                          TarnivelFatalHandler fatal, char* error, size_t errorSize);
int tarnivel_charts_draw_window(const char* const* labels, int points, const TarnivelWindowDie* dies, int count,
                                int format, TarnivelPlotSink sink, void* context, TarnivelFatalHandler fatal,
                                char* error, size_t errorSize);
/* A melt law fitted to rheometer data, at one temperature: the points and
 * the law's curve, shear rate (1/s) against viscosity (Pa.s). */
typedef struct TarnivelFitCurves {
  const char* name; /* the temperature, "210 C"; NULL or "" for data without one */
  TarnivelCurve data;
  TarnivelCurve fitted;
} TarnivelFitCurves;

#define TARNIVEL_CHARTS_FIT_ENTRY "tarnivel_charts_draw_fit"

/* Draws the data and fitted curves of the `count` temperatures on log-log
 * axes under `title` (tarnivel-fit --plot); otherwise as
 * tarnivel_charts_draw_plots. */
typedef int (*TarnivelDrawFitFunction)(const char* title, const TarnivelFitCurves* sets, int count, int format,
                                       TarnivelPlotSink sink, void* context, TarnivelFatalHandler fatal, char* error,
                                       size_t errorSize);
int tarnivel_charts_draw_fit(const char* title, const TarnivelFitCurves* sets, int count, int format,
                             TarnivelPlotSink sink, void* context, TarnivelFatalHandler fatal, char* error,
                             size_t errorSize);

#ifdef __cplusplus
}

#include "charts/MapData.h"

/* Draws the map of a study (colours, contour lines, failed cells hatched by
 * outcome, the best cell marked) in `format` and hands the file's bytes to
 * `sink`, as tarnivel_charts_draw_plots does.  The map is the plain struct
 * the caller fills (charts/MapData.h, no Qt). */
extern "C" {
typedef int (*TarnivelDrawMapFunction)(const tarnivel::charts::MapData* map, int format, TarnivelPlotSink sink,
                                       void* context, TarnivelFatalHandler fatal, char* error, size_t errorSize);
int tarnivel_charts_draw_map(const tarnivel::charts::MapData* map, int format, TarnivelPlotSink sink, void* context,
                             TarnivelFatalHandler fatal, char* error, size_t errorSize);
}
#endif

#endif
