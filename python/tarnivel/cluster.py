"""Studies spread over a Dask cluster.

A study is cut into chunks of consecutive cases; each chunk is one Dask task
that runs ``tarnivel.study`` on a worker, and the chunks' tables are gathered,
in case order, into one pandas DataFrame. Case numbers are those of the whole
study, so the result equals ``tarnivel.study`` (and ``tarnivel-batch --sweep``
for a grid) row for row.

Three kinds of study:

- a grid, ``study_grid_on_dask(client, {"Qin": (10, 60, 51), ...})``: only the
  axes travel to the workers, each task makes its own cases with
  ``tarnivel.grid(axes, start=..., stop=...)``, so a grid of 10^8 cases costs
  the client nothing to describe;
- a list of cases (a Monte-Carlo sample, say),
  ``study_cases_on_dask(client, cases)``: the cases are sent in chunks;
- the dies of a tolerance study, ``tolerance_samples_on_dask(client, base,
  tolerances, samples, seed, distribution)`` (``tarnivel.tolerance_study``
  with ``client=``): only the settings travel, each task draws its own dies.

Every worker needs the tarnivel package (installed, or on its PYTHONPATH).
"""

import tarnivel

DEFAULT_CHUNK = 2000


def _chunks(total, chunk_size):
    if chunk_size < 1:
        raise ValueError(f"chunk_size must be at least 1, not {chunk_size}")
    return [(start, min(start + chunk_size, total)) for start in range(0, total, chunk_size)]


def _grid_size(axes):
    total = 1
    for name, (_, _, count) in axes.items():
        total *= int(count)
    return total


def _solve_grid_chunk(axes, start, stop, threads, mode):
    cases = tarnivel.grid(axes, start=start, stop=stop)
    return tarnivel.study(cases, threads, mode=mode, first_case=start + 1)


def _solve_case_chunk(cases, first_case, threads, mode):
    return tarnivel.study(cases, threads, mode=mode, first_case=first_case)


def _check_mode(mode):
    tarnivel.study([], 1, mode=mode)  # an unknown mode fails here, not on every worker


def _gather(client, futures):
    import pandas

    frames = client.gather(futures)
    return pandas.concat(frames, ignore_index=True)


def study_grid_on_dask(client, axes, *, chunk_size=DEFAULT_CHUNK, threads=1, mode=tarnivel._MODE["study"]):
    """Run the grid ``axes`` ({"NAME": (FROM, TO, COUNT), ...}) on the cluster of ``client``.

    ``threads`` is the number of threads each task solves with; with one Dask
    thread per core, 1 keeps every core busy without oversubscribing it.
    Returns one DataFrame with a row per case, in case order.
    """
    _check_mode(mode)
    tarnivel.grid(axes, stop=0)  # bad names or ranges fail here, not on a worker
    futures = [
        client.submit(_solve_grid_chunk, axes, start, stop, threads, mode, pure=False)
        for start, stop in _chunks(_grid_size(axes), chunk_size)
    ]
    return _gather(client, futures)


def study_cases_on_dask(client, cases, *, chunk_size=DEFAULT_CHUNK, threads=1, mode=tarnivel._MODE["study"]):
    """Run a list of cases (parameter dicts) on the cluster of ``client``; one DataFrame, in case order."""
    _check_mode(mode)
    cases = list(cases)
    futures = [
        client.submit(_solve_case_chunk, cases[start:stop], start + 1, threads, mode, pure=False)
        for start, stop in _chunks(len(cases), chunk_size)
    ]
    return _gather(client, futures)


def _solve_tolerance_chunk(base, tolerances, samples, seed, distribution, start, stop, threads, mode):
    cases = tarnivel._tolerance_cases(base, tolerances, samples, seed, distribution, start=start, stop=stop)
    return tarnivel._frame(tarnivel._study_table(cases, threads, mode=mode, first_case=start + 1, base=base))


def tolerance_samples_on_dask(client, base, tolerances, samples, seed, distribution, *, chunk_size=DEFAULT_CHUNK,
                              threads=1, mode=tarnivel._MODE["tolerance"]):
    """Solve the dies of a tolerance study on the cluster of ``client``: one DataFrame, in sample order.

    Each task makes its own chunk of dies from the seed (``tarnivel.tolerance_study``
    with ``client=`` gathers them and adds the summary). A task lost with its
    worker is run again by Dask, and makes the very same dies.
    """
    _check_mode(mode)
    tarnivel._tolerance_cases(base, tolerances, samples, seed, distribution, stop=0)  # bad input fails here
    futures = [
        client.submit(_solve_tolerance_chunk, base, tolerances, samples, seed, distribution, start, stop, threads,
                      mode, pure=False)
        for start, stop in _chunks(samples, chunk_size)
    ]
    return _gather(client, futures)
