#!/usr/bin/env python3
"""Makes ldpe-scan.csv, the gauge scan of the README's lip example.

The LDPE die (ldpe.toml at 230 C in the default die) with four bolts of its
lip (ldpe-lip.toml) turned by a few micrometres: slot 2's machined gap is
H2 plus each move times the lip's response at every station,

    gap(X_i) = H2 + sum_j b_j phi(X_i - x_j),   X_i = (i - 1) W / 100,
    phi(s) = exp(-|s|/l) (cos(|s|/l) + sin(|s|/l)),

written as the die-body file ldpe-moved.toml.  tarnivel-batch solves that die
and writes its exit profile (--profile-csv, Q_DIFF2 of every interval before
any setting); the film's thickness follows the exit flow, so a 50 um film
reads 50 (1 + Q_DIFF2 / 100) um.  The gauge gives it at the middle of every
other interval, to 0.01 um.

    python3 docs/examples/make-ldpe-scan.py [build/bin/tarnivel-batch]

With --apply BOLTS.csv (the bolt table --set-lip --csv writes) it adds the
table's moves to the four and solves the die so set instead: what the
settings found from the scan do to the die the scan was taken of.

    python3 docs/examples/make-ldpe-scan.py --apply bolts.csv [build/bin/tarnivel-batch]
"""
import csv
import math
import pathlib
import subprocess
import sys
import tempfile
import tomllib

HERE = pathlib.Path(__file__).resolve().parent
W_CM = 66.0  # the default die's width
H2_CM = 0.04  # and its slot-2 gap
MOVES_UM = {6: 3.0, 7: 3.0, 18: -4.0, 24: 2.0}  # bolt number: move (um of gap at the bolt)
FILM_UM = 50.0


def bolt_positions(lip):
    spacing = lip["bolt_x_cm"]
    x, positions = spacing["first"], []
    while x <= W_CM:
        positions.append(x)
        x += spacing["pitch"]
    return positions


def response(s_cm, length_cm):
    r = abs(s_cm) / length_cm
    return math.exp(-r) * (math.cos(r) + math.sin(r))


def moved_body(lip, moves_um):
    bolts = bolt_positions(lip)
    stations = [(i - 1) * W_CM / 100 for i in range(1, 102)]
    gaps = [
        H2_CM + sum(b * 1e-4 * response(x - bolts[j - 1], lip["influence_length_cm"]) for j, b in moves_um.items())
        for x in stations
    ]
    moves = ", ".join(f"bolt {j} {b:+g} um" for j, b in MOVES_UM.items())
    if moves_um != MOVES_UM:
        moves += ", then set by a bolt table"
    return (
        f"# The LDPE die with its lip's {moves} (make-ldpe-scan.py)\n"
        f'name = "LDPE die, four bolts moved"\n[machined]\n'
        f"slot2_gap = {{ x_cm = [{', '.join(f'{x:.10g}' for x in stations)}], "
        f"gap_cm = [{', '.join(f'{g:.17g}' for g in gaps)}] }}\n"
    )


def solve_set(batch, lip, table):
    moves = dict(MOVES_UM)
    for row in csv.DictReader(open(table)):
        moves[int(row["bolt"])] = moves.get(int(row["bolt"]), 0.0) + float(row["move_um"])
    with tempfile.TemporaryDirectory() as scratch:
        body = pathlib.Path(scratch) / "ldpe-moved-set.toml"
        body.write_text(moved_body(lip, moves))
        subprocess.run([pathlib.Path(batch).resolve(), "--material", HERE / "ldpe.toml", "--temperature", "230",
                        "--die-body", body.name, "-o", "ldpe-moved-set.txt"], cwd=scratch, check=True,
                       stderr=subprocess.DEVNULL)


def main():
    args = sys.argv[1:]
    table = None
    if args[:1] == ["--apply"]:
        table, args = args[1], args[2:]
    batch = args[0] if args else "build/bin/tarnivel-batch"
    lip = tomllib.loads((HERE / "ldpe-lip.toml").read_text())
    if table is not None:
        solve_set(batch, lip, table)
        return
    (HERE / "ldpe-moved.toml").write_text(moved_body(lip, MOVES_UM))
    with tempfile.TemporaryDirectory() as scratch:
        profile = pathlib.Path(scratch) / "profile.csv"
        subprocess.run([batch, "--material", HERE / "ldpe.toml", "--temperature", "230", "--die-body",
                        HERE / "ldpe-moved.toml", "--lip", HERE / "ldpe-lip.toml", "--set-lip", "--profile-csv",
                        profile], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        rows = list(csv.DictReader(profile.open()))
    with (HERE / "ldpe-scan.csv").open("w") as scan:
        scan.write("x_cm,thickness_um\n")
        for row in rows[::2]:
            thickness = FILM_UM * (1 + float(row["Q_DIFF2_before_pct"]) / 100)
            scan.write(f"{float(row['x_cm']):.2f},{thickness:.2f}\n")


if __name__ == "__main__":
    main()
