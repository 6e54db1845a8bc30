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

from ._core import MAX_CASES_PER_GRID, Result, defaults, grid, parameter_table, read_data_file, report, solve
from ._core import check_material_text as _check_material_text
from ._core import fit_material_csv as _fit_material_csv
from ._core import study_table as _study_table

__all__ = [
    "MAX_CASES_PER_GRID",
    "Result",
    "defaults",
    "fit_material",
    "grid",
    "parameter_table",
    "read_data_file",
    "read_material",
    "report",
    "solve",
    "study",
]

def study(cases, threads=None, *, mode="shooting", first_case=1):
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
    The result is a pandas DataFrame when pandas can be imported, else a dict
    of NumPy arrays and lists.
    """
    table = _study_table(cases, threads, mode=mode, first_case=first_case)
    try:
        import pandas
    except ImportError:
        return table
    return pandas.DataFrame(table)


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
    "cross", "carreau-yasuda", "power-law" or "power-law-plateau"; ``shift``
    "arrhenius" or "wlf" for data at several temperatures, about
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
