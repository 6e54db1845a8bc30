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
from ._core import study_table as _study_table

__all__ = [
    "MAX_CASES_PER_GRID",
    "Result",
    "defaults",
    "grid",
    "parameter_table",
    "read_data_file",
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
