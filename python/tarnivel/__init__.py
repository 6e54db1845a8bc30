"""Tarnivel from Python: the flow of a power-law melt through an end-fed dual-cavity slot die.

The calculations are those of tarnivel-batch, made by the same compiled code,
so every figure equals the batch front end's bit for bit.

    >>> import tarnivel
    >>> r = tarnivel.solve(Qin=40)
    >>> r.outcome, r.uniformity
    >>> table = tarnivel.study([{"Qin": q} for q in (20, 30, 40)])

Parameters are given by their names (``tarnivel.defaults()`` lists them with
their default values, ``tarnivel.parameter_table()`` with units and meanings);
a parameter not given keeps its default value. Lengths are in cm, areas in
cm2, flow rates in cm3/s, pressures in Pa, viscosities in Pa.s, shear rates in
1/s and the density in g/cm3.
"""

import os as _os

from ._core import MAX_CASES_PER_GRID, Result, defaults, grid, parameter_table, read_data_file
from ._core import report as _report
from ._core import solve as _solve
from ._core import check_material_text as _check_material_text
from ._core import material_from_text as _material_from_text
from ._core import default_modes as _default_modes
from ._core import fit_material_csv as _fit_material_csv
from ._core import lip_settings_table as _lip_settings_table
from ._core import material_uncertainty_run as _material_uncertainty_run
from ._core import optimise_run as _optimise_run
from ._core import optimise_crown_run as _optimise_crown_run
from ._core import die_body_from_text as _die_body_from_text
from ._core import die_body_text as _die_body_text
from ._core import write_die_body_file as _write_die_body_file
from ._core import sensitivity_table as _sensitivity_table
from ._core import study_table as _study_table
from ._core import tolerance_cases as _tolerance_cases
from ._core import tolerance_study_here as _tolerance_study_here
from ._core import tolerance_summary as _tolerance_summary
from ._core import window_table as _window_table

__all__ = [
    "MAX_CASES_PER_GRID",
    "Result",
    "defaults",
    "fit_material",
    "grid",
    "lip_settings",
    "material_uncertainty",
    "MaterialUncertainty",
    "optimise",
    "optimise_crown",
    "parameter_table",
    "read_data_file",
    "read_material",
    "report",
    "sensitivity",
    "solve",
    "study",
    "tolerance_study",
    "ToleranceStudy",
    "window",
]

_MODE = _default_modes()  # each kind of run's mode when not told, as the batch decides it


def _mode(mode, kind, material):
    """The mode asked for, or the batch's for the kind of run, with a material or not."""
    if mode is not None:
        return mode
    return _MODE[kind + "_material"] if material else _MODE[kind]


def _toml_value(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, str):
        return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
    if isinstance(value, int):
        return str(value)
    return repr(float(value))


def _toml_inline(value):
    """A value of a TOML file: a number, a text, a list, or an inline table (a profile)."""
    if hasattr(value, "items"):
        return "{ " + ", ".join(f"{k} = {_toml_inline(v)}" for k, v in value.items()) + " }"
    if isinstance(value, (list, tuple)):
        return "[" + ", ".join(_toml_inline(v) for v in value) + "]"
    return _toml_value(value)


def _toml_text(table):
    """A dict as the text of a TOML file: its values first, then each dict value as a [table]."""
    lines = [f"{key} = {_toml_inline(value)}" for key, value in table.items() if not hasattr(value, "items")]
    for key, inner in table.items():
        if hasattr(inner, "items"):
            lines.append(f"[{key}]")
            lines += [f"{k} = {_toml_inline(v)}" for k, v in inner.items()]
    return "\n".join(lines) + "\n"


def _material_of(material):
    """A material given as a path, or as a dict read into a material value (no file written)."""
    if material is None:
        return None
    if isinstance(material, (str, bytes, _os.PathLike)):
        return _os.fsdecode(material)
    if not hasattr(material, "items"):
        raise TypeError(f"material is a path or a dict, not {type(material).__name__}")
    return _material_from_text(_toml_text(material), "material dict")


def _with_materials(rows):
    """Rows (dicts) whose "material" entry, a path or a dict, is read as material= is."""
    if isinstance(rows, (str, bytes, _os.PathLike)):
        return rows
    out = []
    for row in rows:
        if hasattr(row, "items") and "material" in row:
            row = dict(row)
            row["material"] = _material_of(row["material"])
        out.append(row)
    return out


def _die_body_of(die_body):
    """A die body given as a path, or as a dict read into a die-body value (no file written).

    The dict has the file's layout: ``name``, and the tables ``machined`` and
    ``deflection`` of dicts or numbers, a profile a dict of ``x_cm`` and
    ``gap_cm`` or ``um_per_MPa`` lists. A value ``optimise_crown`` returns is
    taken as it is."""
    if die_body is None or type(die_body).__name__ == "DieBodyValue":
        return die_body
    if isinstance(die_body, (str, bytes, _os.PathLike)):
        return _os.fsdecode(die_body)
    if not hasattr(die_body, "items"):
        raise TypeError(f"die_body is a path or a dict, not {type(die_body).__name__}")
    return _die_body_from_text(_toml_text(die_body), "die_body dict")


def solve(params=None, *, mode=None, material=None, temperature=None, die_body=None, thermal=None, **overrides):
    """Solve one case and return its Result.

    params: a dict of parameters (name -> number); keyword arguments override it;
    every parameter not named keeps its default value.  mode: "shooting" (the
    window's iteration) or "precise" (Newton's method on all stations at once,
    checked to rounding; its Result has precise_start, newton_steps,
    error_growth and step_x_stiffness); by default shooting, and precise with
    a material, as tarnivel-batch.  material: a material file (a path, as
    ``tarnivel-batch --material``) or a dict as ``read_material`` returns it; its
    law replaces parameters 16-19 (Eta0, Gamma0, PowerN, GammaCr), which may then
    not be named.  temperature: the melt temperature in deg C (default: the
    law's reference temperature).  die_body: a die-body file (a path, as
    ``tarnivel-batch --die-body``) or a dict of the file's tables; the gaps
    under load then come from its machined gaps and compliances, and a gap it
    machines to a profile may not be named.  thermal: a thermal file (a path,
    as ``tarnivel-batch --thermal``; needs a material with a temperature
    shift): the heater zones and the melt's inlet temperature, which replaces
    temperature; the Result then has exit_mean_c, exit_min_c, exit_max_c and
    exit_temperatures_c.  A case the program cannot compute is not an error:
    the Result tells its outcome and the program's message.  An unknown
    parameter name, a value that is not finite, a bad material or die body
    raises ValueError, a value that is not a number TypeError.
    """
    thermal = None if thermal is None else _os.fsdecode(thermal)
    return _solve(params, mode=_mode(mode, "case", material is not None), material=_material_of(material),
                  temperature=temperature, die_body=_die_body_of(die_body), thermal=thermal, **overrides)


def report(result_or_params, path, *, mode=None, material=None, temperature=None, die_body=None, thermal=None):
    """Write the report that tarnivel-batch writes for the same parameters, and return the Result.

    The calculation runs as in tarnivel-batch: the input section is written
    first, the result tables only when the case converges (with a material, the
    law's lines after them; with a die body, its lines after the summary).  A
    Result keeps its own material, temperature and die body; with parameters,
    ``material``, ``temperature`` and ``die_body`` are those of ``solve``.  A
    file that cannot be created raises OSError ("File can not open!").
    """
    thermal = None if thermal is None else _os.fsdecode(thermal)
    return _report(result_or_params, _os.fspath(path), mode=mode, material=_material_of(material),
                   temperature=temperature, die_body=_die_body_of(die_body), thermal=thermal)


def _frame(table):
    try:
        import pandas
    except ImportError:
        return table
    return pandas.DataFrame(table)


def study(cases, threads=None, *, mode=None, first_case=1, material=None, temperature=None,
          extra_columns=False, die_body=None, thermal=None):
    """Solve many cases on all cores and return one row per case.

    ``cases`` is an iterable of parameter dicts (name -> value; parameters not
    named keep their default values). ``threads`` is the number of worker
    threads, one per core when None. The interpreter's lock is released while
    the cases run; Ctrl-C stops the study after the running cases and raises
    KeyboardInterrupt.

    The columns are those of ``tarnivel-batch --sweep --csv``: ``case``
    (numbered from ``first_case``), one column per parameter that any case
    names, ``outcome``, ``sweeps`` (-1 when the solver did not say),
    ``entrance_pressure_MPa``, ``uniformity``, ``Q_DIFF2_min_pct``,
    ``Q_DIFF2_max_pct`` (NaN unless the case converged) and ``message``.
    ``mode`` is ``"shooting"`` (the window's iteration) or ``"precise"``
    (Newton's method on all stations at once); a precise study has, as
    ``tarnivel-batch --mode precise`` does, four more columns before
    ``message``: ``precise_start``, ``newton_steps`` (-1 unless converged),
    ``error_growth`` and ``step_x_stiffness`` (NaN unless converged).
    ``material`` and ``temperature`` give every case the melt of a material
    file, as in ``solve``; a case may name its own with ``"material"`` (a
    path or a dict) and ``"temperature"`` (deg C) entries, as a ``--cases``
    file's columns (a case with its own material and no temperature is at
    ``temperature`` or else at its material's reference temperature), and the
    table then has the batch's ``material`` and ``temperature_C`` columns after
    the parameters'. With a material the table has a ``warnings`` column after
    ``message``, the batch's: where the die runs outside the shear rates and
    temperatures the law was fitted to, and values that look like a slip of
    unit, ``"; "`` between them. ``extra_columns=True`` adds the columns a study
    gives on request only, which no CSV of ``tarnivel-batch`` has:
    ``SR_S2_max_1_s``, the largest shear rate in slot 2 (1/s, NaN unless
    the case converged), after ``Q_DIFF2_max_pct``. ``die_body`` gives every
    case a die body, as in ``solve``, and adds the columns ``die_body``,
    ``max_opening_slot1_um`` and ``max_opening_slot2_um`` after those.
    ``thermal`` (a thermal file, with a material) solves every case with the
    thermal model, as ``tarnivel-batch --thermal``, and adds ``exit_mean_C``,
    ``exit_min_C`` and ``exit_max_C``.
    The result is a pandas DataFrame when pandas can be imported, else a dict
    of NumPy arrays and lists.
    """
    cases = _with_materials(cases)
    own = any(hasattr(case, "items") and "material" in case for case in cases)
    thermal = None if thermal is None else _os.fsdecode(thermal)
    table = _study_table(cases, threads, mode=_mode(mode, "study", material is not None or own), first_case=first_case,
                         material=_material_of(material), temperature=temperature, extra_columns=extra_columns,
                         die_body=_die_body_of(die_body), thermal=thermal)
    try:
        import pandas
    except ImportError:
        return table
    return pandas.DataFrame(table)


def sensitivity(params=None, *, material=None, temperature=None, die_body=None, thermal=None, **overrides):
    """The sensitivities of the die, solved in precise mode, to each of its parameters.

    One row per parameter, sorted by the size of its effect on the uniformity
    U, with the columns of ``tarnivel-batch --sensitivity --csv``:
    ``parameter``, ``value``, ``dU_dparameter``, ``dP1_dparameter_Pa`` (the
    entrance pressure's derivative in Pa per unit of the parameter),
    ``elasticity_U`` and ``elasticity_P1`` (parameter / U * dU/dparameter,
    and the same for the pressure). The derivatives are exact to rounding:
    the implicit function theorem on the converged Newton system. The die's
    own U and entrance pressure are in ``attrs`` (a DataFrame's) under
    ``uniformity`` and ``entrance_pressure_MPa``, its warnings (with a
    material, as ``Result.warnings``) under ``warnings``. A die without a solution
    raises RuntimeError with its outcome and message. ``material`` and
    ``temperature`` are those of ``solve``: with a material, the law's
    parameters (by their file keys) and ``temperature`` take the place of
    parameters 16-19, as in ``tarnivel-batch --material --sensitivity``.
    ``thermal`` (a thermal file, with a material) gives the derivatives of
    the self-consistent thermal solution, with ``inlet_temperature_C`` in
    place of ``temperature`` and ``slot_nusselt``, ``cavity_nusselt`` and
    every zone's ``wall_C_j`` after the others, as ``tarnivel-batch --thermal
    --sensitivity``.
    """
    thermal = None if thermal is None else _os.fsdecode(thermal)
    result = _sensitivity_table(params, material=_material_of(material), temperature=temperature,
                                die_body=_die_body_of(die_body), thermal=thermal, **overrides)
    table = _frame(result["table"])
    if hasattr(table, "attrs"):
        table.attrs["uniformity"] = result["uniformity"]
        table.attrs["entrance_pressure_MPa"] = result["entrance_pressure_MPa"]
        table.attrs["warnings"] = result["warnings"]
    return table


def lip_settings(lip, params=None, *, die_body=None, measured=None, measured_range=None, objective="uniformity",
                 smoothing=0.0, material=None, temperature=None, **overrides):
    """The bolt moves of the die's adjustable lip that make its exit flow most even.

    As ``tarnivel-batch --lip LIP --set-lip``: ``lip`` is a lip file (TOML),
    ``die_body`` a die-body file whose machined profile the bolts move,
    ``measured`` a gauge scan's CSV (``x_cm``, ``thickness_um``) to correct,
    ``measured_range`` the scan's own (FROM, TO) that map to 0 and W,
    ``objective`` ``"uniformity"`` or ``"max-deviation"``, ``smoothing`` the
    penalty on neighbouring bolts' differences (%^2 per um^2). Returns
    ``(bolts, interaction)``: the bolt table (``bolt``, ``x_cm``, ``move_um``,
    ``at_limit``) and the interaction matrix (``interval``, ``x_cm``,
    ``bolt_1`` ...: d(Q_DIFF2 %)/d(move um) at the die as set), DataFrames
    when pandas can be imported; the bolt table's ``attrs`` hold the
    predicted ``uniformity_before`` and ``uniformity_after``. A bad file
    raises ValueError with the batch's message; a die that does not solve,
    RuntimeError.
    """
    def path(name):
        return None if name is None else _os.fspath(name)

    result = _lip_settings_table(path(lip), params, die_body=path(die_body), measured=path(measured),
                                 measured_range=measured_range,
                                 objective=objective, smoothing=smoothing, material=_material_of(material),
                                 temperature=temperature, **overrides)
    bolts = _frame(result["bolts"])
    interaction = _frame(result["interaction"])
    if hasattr(bolts, "attrs"):
        for key in ("uniformity_before", "uniformity_after", "steps", "solves"):
            bolts.attrs[key] = result[key]
    return bolts, interaction


class ToleranceStudy:
    """A tolerance study's result: ``samples`` (one row per die, the columns of
    ``tarnivel.study``), ``summary`` (rows ``uniformity_min``, ``uniformity_p1``,
    ``uniformity_p5``, ``uniformity_p50``, ``entrance_pressure_MPa_p99``,
    ``entrance_pressure_MPa_max`` and ``share_below``; columns ``monte_carlo``
    and ``linear_estimate``), ``solved`` (dies that solved), and the nominal
    die's ``nominal_uniformity`` and ``nominal_entrance_pressure_MPa``."""

    def __init__(self, samples, summary):
        self.samples = samples
        rows = list(summary["monte_carlo"])
        table = {column: [summary[column][row] for row in rows] for column in ("monte_carlo", "linear_estimate")}
        try:
            import pandas

            self.summary = pandas.DataFrame(table, index=rows)
        except ImportError:
            self.summary = {"statistic": rows, **table}
        self.solved = summary["solved"]
        self.nominal_uniformity = summary["nominal_uniformity"]
        self.nominal_entrance_pressure_MPa = summary["nominal_entrance_pressure_MPa"]
        self.nominal_warnings = summary["nominal_warnings"]  # the nominal die's, as Result.warnings

    def __repr__(self):
        return f"<ToleranceStudy of {len(self.samples['case'])} dies, {self.solved} solved>"


def tolerance_study(params=None, *, tolerances, samples=1000, seed=1, distribution="uniform", min_uniformity=None,
                    mode=_MODE["tolerance"], threads=None, client=None, chunk_size=None, material=None,
                    temperature=None, thermal=None, **overrides):
    """A Monte Carlo of the die within machining and operating tolerances, as ``tarnivel-batch --tolerance``.

    ``tolerances`` maps parameter names to DELTA: each varies within
    +-DELTA of its value, uniformly, or with ``distribution="normal"``
    normally with DELTA as 3 standard deviations. ``samples`` dies are drawn
    from ``seed`` (the same seed gives the same dies wherever they are
    solved) and solved in ``mode`` on ``threads`` threads, or, with a Dask
    ``client``, on its cluster in chunks of ``chunk_size`` dies
    (``tarnivel.cluster``). Returns a ``ToleranceStudy`` whose figures equal
    the batch's bit for bit; ``min_uniformity`` adds the share of dies below
    it (a die that does not solve counts as below).

    A DELTA may be a share of the nominal value, ``"5%"``. With ``material``
    (and ``temperature``), as in ``solve``, a tolerance may also name
    ``temperature`` (deg C) or a key of the material's law (``eta0``,
    ``activation_energy_J_per_mol``, ...), as ``tarnivel-batch --material
    --tolerance``; such a study runs in this process (no ``client``).
    With ``thermal`` (a thermal file, with a material) every die is solved
    with the thermal model, and a tolerance may also name a zone's setpoint
    (``wall_C_3``: a controller that holds +-1 K is ``{"wall_C_3": 1}``),
    ``inlet_temperature_C`` or a Nusselt number, as ``tarnivel-batch
    --thermal --tolerance``.
    """
    base = dict(params or {})
    base.update(overrides)
    tolerances = dict(tolerances)
    thermal = None if thermal is None else _os.fsdecode(thermal)
    if material is not None or temperature is not None or thermal is not None:
        if client is not None:
            raise ValueError("a tolerance study with a material runs in this process: leave out client")
        table, summary = _tolerance_study_here(base, tolerances, samples, seed, distribution, min_uniformity, mode,
                                               threads, material=_material_of(material), temperature=temperature,
                                               thermal=thermal)
        return ToleranceStudy(_frame(table), summary)
    if client is not None:
        from . import cluster

        kwargs = {} if chunk_size is None else {"chunk_size": chunk_size}
        table = cluster.tolerance_samples_on_dask(client, base, tolerances, samples, seed, distribution,
                                                  mode=mode, threads=threads or 1, **kwargs)
        summary = _tolerance_summary(base, tolerances, samples, seed, distribution, min_uniformity, table)
        return ToleranceStudy(table, summary)
    table, summary = _tolerance_study_here(base, tolerances, samples, seed, distribution, min_uniformity, mode,
                                           threads)
    return ToleranceStudy(_frame(table), summary)


class MaterialUncertainty:
    """The die's uncertainty from its resin's fit: ``figures`` (rows
    ``uniformity``, ``uniformity_sigma``, ``entrance_pressure_MPa`` and
    ``entrance_pressure_sigma_MPa``; the column ``linear_estimate``, and
    ``monte_carlo`` when laws were drawn and at least two solved), ``samples``
    (one row per drawn law: its fitted parameters' values, then the columns of
    ``tarnivel.study``; None without samples), ``parameters`` (the fitted keys
    of the covariance, in its order), ``solved`` (drawn laws whose die solved),
    ``seed``, ``mode`` (the Monte Carlo's) and the nominal die's ``warnings``."""

    def __init__(self, result):
        columns = {"linear_estimate": result["linear_estimate"]}
        if result["monte_carlo"] is not None:
            columns["monte_carlo"] = result["monte_carlo"]
        rows = list(result["linear_estimate"])
        table = {name: [figures[row] for row in rows] for name, figures in columns.items()}
        try:
            import pandas

            self.figures = pandas.DataFrame(table, index=rows)
        except ImportError:
            self.figures = {"figure": rows, **table}
        self.samples = None if result["table"] is None else _frame(result["table"])
        self.parameters = result["parameters"]
        self.fitted_as_logarithm = result["fitted_as_logarithm"]
        self.drawn = result["samples"]
        self.solved = result["solved"]
        self.seed = result["seed"]
        self.mode = result["mode"]
        self.warnings = result["warnings"]

    def __repr__(self):
        lin = self._figure("linear_estimate")
        return (f"<MaterialUncertainty U = {lin[0]:.10f} +- {lin[1]:.3g}, entrance pressure {lin[2]:.6f} +- "
                f"{lin[3]:.3g} MPa; {self.solved} of {self.drawn} drawn laws solved>")

    def _figure(self, column):
        if hasattr(self.figures, "loc"):
            return list(self.figures[column])
        return self.figures[column]


def material_uncertainty(params=None, *, material, temperature=None, samples=None, seed=1,
                         mode=_MODE["tolerance_material"], threads=None, die_body=None, **overrides):
    """U and the entrance pressure with the spread the resin's fit leaves, as ``tarnivel-batch --material-uncertainty``.

    ``material`` (a path or a dict, as in ``solve``) must hold the covariance
    of its fitted parameters (the ``[fit]`` table tarnivel-fit writes). The
    die is solved in precise mode with its sensitivities g to the fitted
    parameters, and each figure's standard deviation is sqrt(g' Sigma g),
    Sigma the fit's covariance. ``samples`` (1 to 1,000,000) adds a Monte
    Carlo: that many laws drawn from ``seed`` out of the fit's distribution
    (normal in the fitted transforms, so a log-fitted parameter is
    lognormal), each solved in ``mode`` on ``threads`` threads; their mean
    and standard deviation (n - 1) stand beside the linear figures. Returns a
    ``MaterialUncertainty`` whose figures equal the batch's bit for bit. A
    material without a covariance, or a Monte Carlo of one that is not
    positive definite, raises ValueError with the batch's message; a die
    that does not solve, RuntimeError with its outcome and message.
    """
    result = _material_uncertainty_run(params, material=_material_of(material), temperature=temperature,
                                       samples=samples, seed=seed, mode=mode, threads=threads,
                                       die_body=_die_body_of(die_body), **overrides)
    return MaterialUncertainty(result)


def window(points, params=None, *, threads=None, mode=_MODE["window"], material=None, temperature=None):
    """Solve the die at every point of an operating window; one row per point.

    ``points`` is the path of a window file (as ``tarnivel-batch --window``
    reads it) or an iterable of dicts, each naming parameters and optionally
    ``label`` and ``weight`` (default: the point's number and 1). ``params``
    gives the die (the parameters no point names; defaults otherwise). The
    columns are those of ``tarnivel-batch --window --csv``: ``case``,
    ``label``, ``weight``, one column per parameter of the window, then the
    columns of a study in ``mode`` (precise by default, as the batch). The
    figures equal the batch's bit for bit and do not depend on ``threads``.

    The window's summary is in the result's ``attrs`` (a DataFrame's; with no
    pandas, the table is a dict and the summary its ``"summary"`` entry):
    ``worst_point`` (its label), ``worst_uniformity``, ``mean_uniformity``
    (weighted), ``spread`` (largest U - smallest U),
    ``max_entrance_pressure_MPa`` and ``all_solved``.

    ``material`` and ``temperature`` give the die the melt of a material, as
    in ``solve``; a window file's ``material`` and ``temperature`` columns, or
    a point's ``"material"`` and ``"temperature"`` entries, give a point its
    own, as ``tarnivel-batch --window`` reads them. With a material the table
    has the batch's ``material`` and ``temperature_C`` columns after the
    parameters' and its ``warnings`` column.
    """
    table, summary = _window_table(_with_materials(points), params, threads=threads, mode=mode,
                                   material=_material_of(material), temperature=temperature)
    frame = _frame(table)
    if frame is table:
        table["summary"] = summary
        return table
    frame.attrs.update(summary)
    return frame


def optimise(vary, params=None, *, window=None, objective=None, max_pressure=None, max_evaluations=None,
             threads=None, mode=_MODE["optimisation"], material=None, temperature=None):
    """Optimise the die as ``tarnivel-batch --optimise`` does, with its figures bit for bit.

    ``vary`` maps parameter names to ``(FROM, TO)``; the search starts from
    their values in ``params`` (or the defaults), which must lie within.
    ``objective`` is ``"uniformity"`` (default) or ``"max-deviation"``; with
    ``window`` (a window as ``tarnivel.window`` takes it) ``"worst-uniformity"``
    (default) or ``"mean-uniformity"``, and the die is judged at every point.
    ``max_pressure`` (MPa) limits the entrance pressure (at every point),
    ``max_evaluations`` the dies tried (default 600; 150 over a window, each
    die solved at every point). The result does not depend on ``threads``.

    Returns a dict: ``status`` (``"found"``, ``"no-feasible-point"``),
    ``start`` and ``optimum`` (each with ``values``, the ``texts`` the batch
    prints, ``uniformity``, ``entrance_pressure_MPa``, ``max_deviation_pct``,
    ``objective`` and ``feasible``; over a window the figures are the worst
    point's), ``evaluations``, ``infeasible`` and ``trace`` (every die tried,
    a DataFrame when pandas can be imported). Over a window also
    ``single_point`` (the optimisation at the window's first point alone) and
    ``start_over_window``, ``single_point_optimum_over_window`` and
    ``window_optimum_over_window``: each die's ``values``, ``worst_uniformity``,
    ``worst_point``, ``mean_uniformity``, ``spread`` and
    ``max_entrance_pressure_MPa`` over the window, as the batch's summary shows
    them side by side. ``material`` and ``temperature`` are those of
    ``window``: the melt of the die (and of the window's points); the trace
    then has the ``warnings`` column.
    """
    result = _optimise_run(vary, params, window=None if window is None else _with_materials(window),
                           objective=objective, max_pressure=max_pressure, max_evaluations=max_evaluations,
                           threads=threads, mode=mode, material=_material_of(material), temperature=temperature)
    result["trace"] = _frame(result["trace"])
    return result


def optimise_crown(slot, params=None, *, die_body, window=None, crown_range=50.0, free_mean=False, objective=None,
                   max_pressure=None, max_evaluations=None, write_die_body=None):
    """The crown of a slot, as ``tarnivel-batch --optimise-crown``, with its figures bit for bit.

    ``slot`` is ``"slot2:K"`` (or ``"slot1:K"``): K control points (2 to 25)
    evenly spaced across the width, linear between them, each within
    ``crown_range`` micrometres of the slot's nominal gap (H1 or H2 of
    ``params``), the mean of the machined gap over stations 1-100 held at the
    nominal gap unless ``free_mean`` (which needs ``max_pressure``, MPa).
    ``die_body`` (a path or a dict, as ``solve`` takes it) gives the
    compliances. With ``window`` (as ``tarnivel.window`` takes it) the crown
    is the best over the window: ``objective`` ``"worst-uniformity"``
    (default) or ``"mean-uniformity"``. SLSQP on the sensitivities' exact
    gradients; ``max_evaluations`` limits the crowns tried (default 100).

    Returns a dict: ``found``, ``stop_reason``, ``x_cm`` (the control
    points), ``nominal_cm``, ``gaps_cm`` (the crown), ``evaluations`` (crowns
    tried), ``solves`` (dies solved), ``rigid``, ``uncrowned`` and
    ``crowned`` (each ``worst_uniformity``, ``mean_uniformity``,
    ``max_entrance_pressure_MPa``, ``largest_opening_slot1_um`` and
    ``largest_opening_slot2_um``), ``die_body`` (the crowned body, for
    ``die_body=`` of the other calls), ``die_body_text`` (its file) and
    ``trace`` (every crown tried, a DataFrame when pandas can be imported).
    ``write_die_body`` writes that file to the path given, as
    ``--write-die-body`` does (a matrix model's matrices beside it).
    """
    result = _optimise_crown_run(slot, params, die_body=_die_body_of(die_body), window=window,
                                 crown_range=crown_range, free_mean=free_mean, objective=objective,
                                 max_pressure=max_pressure, max_evaluations=max_evaluations)
    result["trace"] = _frame(result["trace"])
    result["die_body_text"] = _die_body_text(result["die_body"]) if result["die_body"] is not None else None
    if write_die_body is not None and result["die_body"] is not None:
        _write_die_body_file(result["die_body"], str(write_die_body))
    return result


def read_material(path):
    """Read a material file (TOML) as tarnivel-batch --material reads it, and return it as a dict.

    The keys are the file's: ``name``, ``law`` and the law's parameters
    (``eta0``, ``lambda``, ``n``, ...), a ``temperature`` table with the shift
    and a ``fit`` table with the range of the data a fitted law stands on.
    Every key and value is checked as the batch checks it: ValueError with the
    batch's message ("resin.toml: key 'lambda': must be positive") when the
    file is not a correct material file, OSError when it cannot be read.
    """
    import tomllib

    with open(path, "rb") as file:
        raw = file.read()
    text = raw.decode("utf-8", errors="replace")
    _check_material_text(text, str(path))
    return tomllib.loads(text)


_DATA_COLUMNS = ("shear_rate_1_s", "viscosity_Pa_s", "temperature_C")


def _rheometer_csv(table):
    """The CSV text of rheometer data given as columns (a dict or DataFrame) or as rows."""
    if hasattr(table, "keys") and callable(table.keys):
        names = [str(name) for name in table.keys()]
        columns = [list(table[name]) for name in table.keys()]
        rows = list(zip(*columns))
    else:
        rows = [tuple(row) for row in table]
        names = list(_DATA_COLUMNS[: len(rows[0])]) if rows else list(_DATA_COLUMNS[:2])
    lines = [",".join(names)]
    for row in rows:
        lines.append(",".join(repr(float(v)) if not isinstance(v, str) else v for v in row))
    return "\n".join(lines) + "\n"


def fit_material(table, law, shift=None, *, reference_temperature=None, name="fitted", path=None):
    """Fit a melt law to rheometer data as tarnivel-fit does, and return the material as a dict.

    ``table`` holds the columns ``shear_rate_1_s`` (1/s), ``viscosity_Pa_s``
    (Pa.s) and optionally ``temperature_C``: a dict of columns, a pandas
    DataFrame, or rows of (shear rate, viscosity[, temperature]). ``law`` is
    "cross", "carreau-yasuda", "power-law", "power-law-plateau" or
    "cross-wlf"; ``shift`` "arrhenius" or "wlf" for data at several
    temperatures, about
    ``reference_temperature`` (deg C; by default the data's temperature nearest
    the middle of their range). The result is what ``read_material`` returns
    for the file tarnivel-fit writes; with ``path`` that file (its comment block
    holding the standard errors) is written too. Bad data or a fit that does
    not converge raise ValueError with tarnivel-fit's message.
    """
    import tomllib

    text = _fit_material_csv(_rheometer_csv(table), "table", law, shift, reference_temperature, name)
    if path is not None:
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)
    return tomllib.loads(text)
