/* The chart library's entry points, for programs that load the library only
 * when they draw (tarnivel-batch --plot, tarnivel-fit --plot): functions of C
 * linkage, so that the loader needs neither Qt nor the library's C++
 * symbols.  The batch hands over the plain structs of charts/PlotData.h and
 * charts/MapData.h (no Qt); the fit's curves are C structs.  No Qt here. */
#ifndef TARNIVEL_CHARTS_ENTRY_H
#define TARNIVEL_CHARTS_ENTRY_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TARNIVEL_CHARTS_LIBRARY "libtarnivel_charts.so"
#define TARNIVEL_CHARTS_ENTRY "tarnivel_charts_draw_plots"
#define TARNIVEL_CHARTS_MAP_ENTRY "tarnivel_charts_draw_map"
#define TARNIVEL_CHARTS_WINDOW_ENTRY "tarnivel_charts_draw_window"
#define TARNIVEL_CHARTS_FIT_ENTRY "tarnivel_charts_draw_fit"
#define TARNIVEL_CHARTS_LIP_ENTRY "tarnivel_charts_draw_lip"

/* Points (x[k], y[k]) for k below count; the arrays stay the caller's. */
typedef struct TarnivelCurve {
  const double* x;
  const double* y;
  int count;
} TarnivelCurve;

enum { TARNIVEL_PLOT_SVG = 0, TARNIVEL_PLOT_PNG = 1 };

/* Takes the bytes of the drawn file (valid during the call only). */
typedef void (*TarnivelPlotSink)(void* context, const char* bytes, size_t size);

/* Called with Qt's message when Qt cannot go on at all (no platform plugin
 * starts); it must not return, or Qt aborts the process. */
typedef void (*TarnivelFatalHandler)(const char* message);

/* A melt law fitted to rheometer data, at one temperature: the points and
 * the law's curve, shear rate (1/s) against viscosity (Pa.s). */
typedef struct TarnivelFitCurves {
  const char* name; /* the temperature, "210 C"; NULL or "" for data without one */
  TarnivelCurve data;
  TarnivelCurve fitted;
} TarnivelFitCurves;

/* Draws the data and fitted curves of the `count` temperatures on log-log
 * axes under `title` (tarnivel-fit --plot) in `format` into memory and hands
 * the file's bytes to `sink` (the caller writes the file).  When no
 * application runs yet, Qt starts for the call on the offscreen platform,
 * whatever QT_QPA_PLATFORM says: a plot needs no display.  `fatal` may be
 * NULL.  1 on success; 0 with a message in `error` (cut to errorSize bytes,
 * NUL-terminated) when the drawing fails.  The other entries do the same. */
typedef int (*TarnivelDrawFitFunction)(const char* title, const TarnivelFitCurves* sets, int count, int format,
                                       TarnivelPlotSink sink, void* context, TarnivelFatalHandler fatal, char* error,
                                       size_t errorSize);
int tarnivel_charts_draw_fit(const char* title, const TarnivelFitCurves* sets, int count, int format,
                             TarnivelPlotSink sink, void* context, TarnivelFatalHandler fatal, char* error,
                             size_t errorSize);

#ifdef __cplusplus
}

#include <string>

#include "charts/MapData.h"
#include "charts/PlotData.h"

extern "C" {

/* The three charts of the `count` dies (overlaid when more than one). */
typedef int (*TarnivelDrawPlotFunction)(const tarnivel::charts::DieCurves* dies, int count, int format,
                                        TarnivelPlotSink sink, void* context, TarnivelFatalHandler fatal, char* error,
                                        size_t errorSize);
int tarnivel_charts_draw_plots(const tarnivel::charts::DieCurves* dies, int count, int format, TarnivelPlotSink sink,
                               void* context, TarnivelFatalHandler fatal, char* error, size_t errorSize);

/* A lip's settings: the exit flow's deviation of the `count` dies (before
 * and after) above the bolt moves as bars (x cm, move um). */
typedef int (*TarnivelDrawLipFunction)(const tarnivel::charts::DieCurves* dies, int count, TarnivelCurve moves,
                                       int format, TarnivelPlotSink sink, void* context, TarnivelFatalHandler fatal,
                                       char* error, size_t errorSize);
int tarnivel_charts_draw_lip(const tarnivel::charts::DieCurves* dies, int count, TarnivelCurve moves, int format,
                             TarnivelPlotSink sink, void* context, TarnivelFatalHandler fatal, char* error,
                             size_t errorSize);

/* The map of a study: colours, contour lines, failed cells hatched by
 * outcome, the best cell marked. */
typedef int (*TarnivelDrawMapFunction)(const tarnivel::charts::MapData* map, int format, TarnivelPlotSink sink,
                                       void* context, TarnivelFatalHandler fatal, char* error, size_t errorSize);
int tarnivel_charts_draw_map(const tarnivel::charts::MapData* map, int format, TarnivelPlotSink sink, void* context,
                             TarnivelFatalHandler fatal, char* error, size_t errorSize);

/* The uniformity and the entrance pressure of the `count` dies across the
 * `points` points named by `labels`. */
typedef int (*TarnivelDrawWindowFunction)(const std::string* labels, int points,
                                          const tarnivel::charts::WindowDie* dies, int count, int format,
                                          TarnivelPlotSink sink, void* context, TarnivelFatalHandler fatal, char* error,
                                          size_t errorSize);
int tarnivel_charts_draw_window(const std::string* labels, int points, const tarnivel::charts::WindowDie* dies,
                                int count, int format, TarnivelPlotSink sink, void* context, TarnivelFatalHandler fatal,
                                char* error, size_t errorSize);
}
#endif

#endif
