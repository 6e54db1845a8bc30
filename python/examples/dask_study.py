#!/usr/bin/env python3
"""A large Tarnivel study on a Dask cluster.

    PYTHONPATH=build/python python3 python/examples/dask_study.py                 # local cluster, 2 workers
    PYTHONPATH=build/python python3 python/examples/dask_study.py --workers 1
    PYTHONPATH=build/python python3 python/examples/dask_study.py --scheduler tcp://head:8786 --cases 10000000

A Monte-Carlo study of manufacturing tolerances (slot gaps, slot lengths) for
a range of flow rates: the cases are made where they are solved, a chunk per
Dask task, and gathered into one pandas DataFrame in case order.  Every
worker needs the tarnivel package (installed with `make install`, or on its
PYTHONPATH).  Prints the throughput and the cases whose exit flow is least
uniform, and writes the whole table with --out.
"""

import argparse
import time

import distributed
import numpy

import tarnivel
import tarnivel.cluster


def tolerance_cases(start, stop, seed):
    """Cases start <= k < stop of the study; case k is the same whichever task makes it."""
    cases = []
    for k in range(start, stop):
        rng = numpy.random.default_rng([seed, k])
        cases.append({
            "Qin": 10.0 + 5.0 * (k % 12),            # cm3/s, twelve flow rates
            "H1": rng.normal(0.04, 0.0008),           # cm, slot-1 gap, 2 % tolerance
            "H2": rng.normal(0.04, 0.0008),           # cm
            "Lend1": rng.normal(2.5, 0.01),           # cm, slot-1 length at the far end
        })
    return cases


def solve_chunk(start, stop, seed):
    return tarnivel.study(tolerance_cases(start, stop, seed), threads=1, first_case=start + 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--scheduler", help="address of a running Dask scheduler; default: a local cluster")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster")
    parser.add_argument("--cases", type=int, default=20000)
    parser.add_argument("--chunk", type=int, default=1000, help="cases per Dask task")
    parser.add_argument("--seed", type=int, default=2024)
    parser.add_argument("--out", help="write the table to this file (.parquet or .csv)")
    args = parser.parse_args()

    if args.scheduler:
        client = distributed.Client(args.scheduler)
    else:
        cluster = distributed.LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                           dashboard_address=None)
        client = distributed.Client(cluster)
    client.run(lambda: __import__("tarnivel").solve().converged)  # every worker can import tarnivel

    began = time.perf_counter()
    futures = [client.submit(solve_chunk, start, min(start + args.chunk, args.cases), args.seed, pure=False)
               for start in range(0, args.cases, args.chunk)]
    import pandas
    table = pandas.concat(client.gather(futures), ignore_index=True)
    seconds = time.perf_counter() - began

    workers = len(client.scheduler_info()["workers"])
    print(f"{len(table)} cases on {workers} workers in {seconds:.1f} s: {len(table) / seconds:.0f} cases/s")
    print(table["outcome"].value_counts().to_string())
    converged = table[table["outcome"] == "converged"]
    print("least uniform exit flow:")
    print(converged.nsmallest(5, "uniformity")[["case", "Qin", "H1", "H2", "Lend1", "uniformity"]].to_string(
        index=False))
    if args.out:
        if args.out.endswith(".parquet"):
            table.to_parquet(args.out)
        else:
            table.to_csv(args.out, index=False)
    client.close()


if __name__ == "__main__":
    main()
