"""The thermal model from Python: the batch's figures for the same material and thermal file."""

import pytest

import tarnivel

CROSS = """name = "LDPE film grade"
law = "cross"
eta0 = 2425.47
lambda = 0.367989
n = 0.326877
[temperature]
shift = "arrhenius"
reference_C = 210.0
activation_energy_J_per_mol = 44971.0
"""

ZONES = """name = "five heater zones"
inlet_temperature_C = 230.0
heat_capacity_J_per_kg_K = 2300.0
thermal_conductivity_W_per_m_K = 0.25
[zones]
x_cm = [0.0, 13.2, 26.4, 39.6, 52.8, 66.0]
wall_C = [230.0, 232.0, 235.0, 232.0, 230.0]
"""


@pytest.fixture
def files(tmp_path):
    (tmp_path / "resin.toml").write_text(CROSS)
    (tmp_path / "zones.toml").write_text(ZONES)
    return tmp_path / "resin.toml", tmp_path / "zones.toml"


def test_solve_with_thermal_is_the_batch_case(files, batch_sweep):
    resin, zones = files
    for mode in ("shooting", "precise"):
        rows = batch_sweep("--material", str(resin), "--thermal", str(zones), "--sweep", "Qin=30:36:2",
                           "--mode", mode)
        for row in rows.itertuples():
            r = tarnivel.solve(Qin=row.Qin, material=resin, thermal=zones, mode=mode)
            assert r.outcome == row.outcome == "converged"
            assert r.entrance_pressure_mpa == row.entrance_pressure_MPa
            assert r.uniformity == row.uniformity
            assert r.exit_mean_c == row.exit_mean_C
            assert r.exit_min_c == row.exit_min_C
            assert r.exit_max_c == row.exit_max_C
            assert len(r.exit_temperatures_c) == 100
            assert min(r.exit_temperatures_c) == r.exit_min_c
        study = tarnivel.study([{"Qin": q} for q in rows["Qin"]], material=resin, thermal=zones, mode=mode)
        assert list(study["exit_mean_C"]) == list(rows["exit_mean_C"])
        assert list(study["uniformity"]) == list(rows["uniformity"])
    plain = tarnivel.solve(material=resin, temperature=230)
    assert plain.exit_mean_c is None and plain.exit_temperatures_c is None


def test_report_with_thermal_has_the_thermal_lines(files, tmp_path):
    resin, zones = files
    tarnivel.report({}, tmp_path / "r.txt", material=resin, thermal=zones)
    lines = (tmp_path / "r.txt").read_bytes().decode("cp932").split("\r\n")
    at = next(k for k, line in enumerate(lines) if line.startswith("Thermal model = "))
    assert lines[at - 1].startswith("   Uniformity (-)")
    assert "Melt temperature (C) = 230.0" in lines


@pytest.mark.parametrize("kwargs, message", [
    ({"thermal": "ZONES"}, "thermal needs a material"),
    ({"thermal": "ZONES", "material": "RESIN", "temperature": 220.0}, "temperature and thermal do not go together"),
    ({"thermal": "missing.toml", "material": "RESIN"}, "missing.toml: cannot be opened"),
])
def test_bad_thermal_raises_before_any_work(files, kwargs, message):
    resin, zones = files
    named = {k: (str(resin) if v == "RESIN" else str(zones) if v == "ZONES" else v) for k, v in kwargs.items()}
    with pytest.raises(ValueError, match=message):
        tarnivel.solve(**named)


def test_sensitivity_with_thermal_equals_the_batch_csv(files, run_batch, tmp_path):
    import pandas

    resin, zones = files
    done = run_batch("--sensitivity", "--material", str(resin), "--thermal", str(zones), "--csv", "s.csv")
    assert done.returncode == 0, done.stderr
    batch = pandas.read_csv(tmp_path / "s.csv", float_precision="round_trip")
    ours = tarnivel.sensitivity(material=resin, thermal=zones)
    assert ours.equals(batch)
    # The inlet temperature in the melt temperature's place, then the Nusselt numbers and every zone.
    names = set(ours["parameter"])
    assert {"inlet_temperature_C", "slot_nusselt", "cavity_nusselt"} | {f"wall_C_{j}" for j in range(1, 6)} <= names
    assert "temperature" not in names
    assert ours.attrs["uniformity"] == tarnivel.solve(material=resin, thermal=zones, mode="precise").uniformity
    # With a die body, the body's numbers before the thermal ones, as the batch has them.
    body = tmp_path / "body.toml"
    body.write_text('[deflection]\nmodel = "local"\nslot2_per_P1_um_per_MPa = 2.5\n')
    done = run_batch("--sensitivity", "--material", str(resin), "--thermal", str(zones), "--die-body", str(body),
                     "--csv", "b.csv")
    assert done.returncode == 0, done.stderr
    bodied = tarnivel.sensitivity(material=resin, thermal=zones, die_body=body)
    assert bodied.equals(pandas.read_csv(tmp_path / "b.csv", float_precision="round_trip"))
    assert {"slot2_per_P1_um_per_MPa", "wall_C_3"} <= set(bodied["parameter"])


def test_tolerance_study_with_thermal_equals_the_batch(files, run_batch, tmp_path):
    from conftest import assert_rows_equal, read_study_csv

    resin, zones = files
    for mode in ("precise", "shooting"):
        done = run_batch("--material", str(resin), "--thermal", str(zones), "--tolerance", "wall_C_3=1",
                         "--tolerance", "inlet_temperature_C=2", "--tolerance", "H1=0.001", "--samples", "12",
                         "--mode", mode, "--csv", "t.csv")
        assert done.returncode == 0, done.stderr
        batch = read_study_csv((tmp_path / "t.csv").read_text())
        study = tarnivel.tolerance_study(tolerances={"wall_C_3": 1, "inlet_temperature_C": 2, "H1": 0.001},
                                         samples=12, mode=mode, material=resin, thermal=zones, threads=2)
        assert_rows_equal(batch, study.samples, ["wall_C_3", "inlet_temperature_C", "H1"])
        assert list(study.samples["exit_mean_C"]) == list(batch["exit_mean_C"])
        # A controller that holds +-1 K.
        assert all(abs(w - 235.0) <= 1.0 for w in study.samples["wall_C_3"])
    with pytest.raises(ValueError, match="name inlet_temperature_C"):
        tarnivel.tolerance_study(tolerances={"temperature": 1}, samples=2, material=resin, thermal=zones)
    with pytest.raises(ValueError, match="has 5 zones"):
        tarnivel.tolerance_study(tolerances={"wall_C_6": 1}, samples=2, material=resin, thermal=zones)
