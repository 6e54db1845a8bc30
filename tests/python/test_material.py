"""Materials from Python: the batch's figures for the same material file and temperature."""

import math

import pytest

import tarnivel
from conftest import ROOT, read_study_csv

CROSS = """name = "LDPE film grade"
law = "cross"
eta0 = 2400.0
lambda = 0.35
n = 0.32
[temperature]
shift = "arrhenius"
reference_C = 210.0
activation_energy_J_per_mol = 45000.0
"""


@pytest.fixture
def resin(tmp_path):
    path = tmp_path / "resin.toml"
    path.write_text(CROSS)
    return path


def test_solve_with_a_material_is_the_batch_case(resin, batch_sweep):
    table = batch_sweep("--material", str(resin), "--sweep", "temperature=200:240:3", "--set", "Qin=30")
    for mode in ("shooting", "precise"):
        rows = batch_sweep("--material", str(resin), "--sweep", "temperature=200:240:3", "--set", "Qin=30",
                           "--mode", mode)
        for row in rows.itertuples():
            r = tarnivel.solve(Qin=30, material=resin, temperature=row.temperature_C, mode=mode)
            assert r.outcome == row.outcome
            if r.outcome != "converged":
                continue
            assert r.entrance_pressure_mpa == row.entrance_pressure_MPa
            assert r.uniformity == row.uniformity
    # The same law as a dict gives the same figures; the default temperature is the reference.
    as_dict = tarnivel.read_material(resin)
    assert tarnivel.solve(Qin=30, material=as_dict).entrance_pressure_mpa == \
        tarnivel.solve(Qin=30, material=str(resin), temperature=210).entrance_pressure_mpa
    study = tarnivel.study([{"Qin": 30}], material=resin, temperature=220)
    assert list(study["outcome"]) == [table["outcome"][1]]
    if table["outcome"][1] == "converged":
        assert study["entrance_pressure_MPa"][0] == table["entrance_pressure_MPa"][1]


# A material's case and study are precise unless told, as the batch's.
def test_a_material_is_solved_in_precise_mode_unless_told(resin, tmp_path, run_batch):
    assert tarnivel.solve(material=resin).precise_start == "assumed"
    assert tarnivel.solve(material=resin, mode="shooting").precise_start is None
    assert tarnivel.solve().precise_start is None
    assert "precise_start" in tarnivel.study([{"Qin": 30}], material=resin)
    assert "precise_start" in tarnivel.study([{"Qin": 30, "material": str(resin)}])
    assert "precise_start" not in tarnivel.study([{"Qin": 30}])
    r = tarnivel.report({"Qin": 30}, tmp_path / "p.txt", material=resin)
    done = run_batch("--material", str(resin), "--set", "Qin=30", "-o", "b.txt")
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "p.txt").read_bytes() == (tmp_path / "b.txt").read_bytes().replace(b"b.txt", b"p.txt")
    assert r.precise_start == "assumed"


def test_results_and_studies_carry_the_warnings(resin, tmp_path, batch_sweep):
    low = tmp_path / "low.toml"
    low.write_text(CROSS + "[fit]\nshear_rate_min_1_s = 61.0\nshear_rate_max_1_s = 1e5\n")
    result = tarnivel.solve(material=low)
    assert any(w.startswith("cavity 2 runs below the 61 to 1e+05 1/s") for w in result.warnings), result.warnings
    assert all(";" not in w for w in result.warnings)
    assert tarnivel.solve().warnings == []
    kelvin = tarnivel.solve(material=resin, temperature=593.15)
    assert any("kelvin typed as Celsius? 593.15 K is 320 C" in w for w in kelvin.warnings)
    table = tarnivel.study([{"Qin": 25}, {"Qin": 33}], material=low)
    rows = batch_sweep("--material", str(low), "--sweep", "Qin=25:33:2")
    assert list(table["warnings"]) == list(rows["warnings"])
    assert "warnings" not in tarnivel.study([{"Qin": 25}])


# A case's own material and temperature, as a --cases file's columns: the
# batch's rows and its material and temperature_C columns; a case with its own
# material and no temperature is at its material's reference temperature.
def test_study_with_a_material_per_case_is_the_batchs_case_list(resin, tmp_path, monkeypatch, run_batch):
    monkeypatch.chdir(tmp_path)
    other = tmp_path / "other.toml"
    other.write_text(CROSS.replace("reference_C = 210.0", "reference_C = 190.0").replace("2400.0", "3100.0"))
    (tmp_path / "cases.csv").write_text("Qin,material,temperature\n30,resin.toml,200\n33,other.toml,230\n")
    (tmp_path / "plain.csv").write_text("Qin,material\n30,resin.toml\n33,other.toml\n")
    for mode in ("shooting", "precise"):
        for cases, rows in (("cases.csv", [{"Qin": 30, "material": "resin.toml", "temperature": 200},
                                           {"Qin": 33, "material": "other.toml", "temperature": 230}]),
                            ("plain.csv", [{"Qin": 30, "material": "resin.toml"}, {"Qin": 33, "material": "other.toml"}])):
            done = run_batch("--cases", cases, "--mode", mode)
            assert done.returncode == 0, done.stderr
            batch = read_study_csv(done.stdout)
            table = tarnivel.study(rows, mode=mode, threads=2)
            assert list(table.columns) == list(batch.columns)
            for name in batch.columns:
                assert list(table[name]) == list(batch[name]), (mode, cases, name)
    as_dict = tarnivel.study([{"Qin": 30, "material": tarnivel.read_material("resin.toml"), "temperature": 200}])
    assert as_dict["uniformity"][0] == tarnivel.solve(Qin=30, material="resin.toml", temperature=200).uniformity
    with pytest.raises(ValueError, match="^case 2: the temperature needs a material$"):
        tarnivel.study([{"Qin": 30}, {"Qin": 30, "temperature": 200}])


# The table, and the nominal die's warnings, those the batch prints.
def test_sensitivity_and_tolerances_with_a_material_are_the_batchs(tmp_path, run_batch):
    low = tmp_path / "low.toml"
    low.write_text(CROSS + "[fit]\nshear_rate_min_1_s = 61.0\nshear_rate_max_1_s = 1e5\n")
    done = run_batch("--material", str(low), "--temperature", "220", "--sensitivity", "--csv", "s.csv")
    assert done.returncode == 0, done.stderr
    import pandas
    batch = pandas.read_csv(tmp_path / "s.csv", float_precision="round_trip")
    table = tarnivel.sensitivity(material=low, temperature=220)
    assert list(table["parameter"]) == list(batch["parameter"])
    assert list(table["dU_dparameter"]) == list(batch["dU_dparameter"])
    assert list(table["dP1_dparameter_Pa"]) == list(batch["dP1_dparameter_Pa"])
    printed = [line[len("Warning: "):] for line in done.stdout.splitlines() if line.startswith("Warning: ")]
    assert printed and table.attrs["warnings"] == printed
    study = tarnivel.tolerance_study(tolerances={"eta0": "1%"}, samples=3, material=low, temperature=220)
    assert study.nominal_warnings == printed
    assert tarnivel.sensitivity().attrs["warnings"] == []


def test_a_materials_density_replaces_rho(tmp_path):
    dense = tmp_path / "dense.toml"
    dense.write_text(CROSS.replace("[temperature]", "density_g_per_cm3 = 0.75\n[temperature]"))
    with pytest.raises(ValueError, match="parameter Rho: with a material, parameter 20 \\(Rho\\) comes from"):
        tarnivel.solve(material=dense, Rho=1.1)
    with pytest.raises(ValueError, match="parameter 20"):
        tarnivel.study([{"Rho": 1.1}], material=dense)
    tarnivel.report(tarnivel.solve(material=dense), tmp_path / "d.txt")
    line = (tmp_path / "d.txt").read_bytes().decode("cp932").split("\r\n")[21]
    assert line.endswith("=  0.750  (the material file's density)")


def test_report_keeps_the_material_of_its_result(resin, tmp_path):
    result = tarnivel.solve(material=resin, temperature=230)
    tarnivel.report(result, tmp_path / "r.txt")
    lines = (tmp_path / "r.txt").read_bytes().decode("cp932").split("\r\n")
    # The material's record follows line 23, the law's lines the summary.
    assert lines[23].startswith("   Material file (from this file's folder)") and lines[23].endswith(resin.name)
    assert lines[25].endswith("=  230")
    assert lines[239] == "Melt law = cross"
    assert "Melt temperature (C) = 230.0" in lines


@pytest.mark.parametrize("kwargs, message", [
    ({"Eta0": 5000.0, "material": "RESIN"}, "with a material, parameters 16-19 (Eta0, Gamma0, PowerN, GammaCr)"),
    ({"temperature": 200.0}, "temperature needs a material"),
    ({"material": "RESIN", "temperature": -300.0}, "above absolute zero"),
    ({"material": {"name": "x", "law": "cross", "eta0": 1.0, "lambda": -1.0, "n": 0.5}},
     "key 'lambda': must be positive"),
])
def test_bad_materials_raise_before_any_work(resin, kwargs, message):
    kwargs = {k: (str(resin) if v == "RESIN" else v) for k, v in kwargs.items()}
    with pytest.raises(ValueError, match=message.replace("(", r"\(").replace(")", r"\)")):
        tarnivel.solve(**kwargs)


def test_a_dict_material_is_a_value_without_a_file(resin, tmp_path, monkeypatch):
    """A dict becomes a material value: no file is written for it, and a study's cases share it."""
    import tempfile

    monkeypatch.setattr(tempfile, "tempdir", str(tmp_path))
    as_dict = tarnivel.read_material(resin)
    result = tarnivel.solve(Qin=30, material=as_dict, temperature=220)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["resin.toml"]
    assert result.entrance_pressure_mpa == tarnivel.solve(Qin=30, material=resin, temperature=220).entrance_pressure_mpa
    with pytest.raises(ValueError, match="^material dict: key 'n': must be at most 1.5$"):
        tarnivel.solve(material={**as_dict, "n": 2.0})


# The batch's rule, at every call that takes a material: parameters 16-19
# belong to the material's law, so naming one too is refused before any work
# rather than dropped.
@pytest.mark.parametrize("name", ["Eta0", "Gamma0", "PowerN", "GammaCr"])
@pytest.mark.parametrize("call", [
    lambda params, material, path: tarnivel.solve(params, material=material),
    lambda params, material, path: tarnivel.solve(material=material, **params),
    lambda params, material, path: tarnivel.report(params, path, material=material),
    lambda params, material, path: tarnivel.study([{"Qin": 30}, params], material=material),
    lambda params, material, path: tarnivel.sensitivity(params, material=material),
], ids=["solve", "solve-keywords", "report", "study", "sensitivity"])
def test_every_call_with_a_material_refuses_parameters_16_to_19(resin, tmp_path, name, call):
    params = {name: tarnivel.defaults()[name]}
    with pytest.raises(ValueError, match=r"^with a material, parameters 16-19 \(Eta0, Gamma0, PowerN, GammaCr\) "
                                         r"come from the material file$"):
        call(params, str(resin), tmp_path / "r.txt")
    assert not (tmp_path / "r.txt").exists()
    call({"Rho": tarnivel.defaults()["Rho"]}, str(resin), tmp_path / "r.txt")  # the others may be named


def test_a_material_nested_too_deep_for_any_parser_is_refused(tmp_path):
    # One key 230,000 levels deep once ended the interpreter with a segmentation fault.
    deep = tmp_path / "deep.toml"
    deep.write_text(".".join(["k"] * 230000) + " = 1\n")
    message = "deep.toml: line 1: keys, tables or arrays nested more than 100 levels deep, not a material file"
    with pytest.raises(ValueError, match=message):
        tarnivel.read_material(deep)
    with pytest.raises(ValueError, match=message):
        tarnivel.solve(material=deep)


def test_tolerance_study_of_the_melt_is_the_batchs(resin, tmp_path, run_batch):
    study = tarnivel.tolerance_study(tolerances={"temperature": 5, "eta0": "5%"}, samples=12, material=resin)
    csv = tmp_path / "t.csv"
    done = run_batch("--material", str(resin), "--tolerance", "temperature=5", "--tolerance", "eta0=5%",
                     "--samples", "12", "--csv", str(csv))
    assert done.returncode == 0, done.stderr
    import pandas
    batch = pandas.read_csv(csv, float_precision="round_trip")
    assert list(study.samples["eta0"]) == list(batch["eta0"])
    assert list(study.samples["temperature_C"]) == list(batch["temperature_C"])
    assert list(study.samples["entrance_pressure_MPa"]) == list(batch["entrance_pressure_MPa"])
    with pytest.raises(ValueError, match="not a parameter of the material's cross law"):
        tarnivel.tolerance_study(tolerances={"K": 1.0}, samples=2, material=resin)
    with pytest.raises(ValueError, match="runs in this process"):
        tarnivel.tolerance_study(tolerances={"eta0": "5%"}, samples=2, material=resin, client=object())


def test_a_data_sheets_cross_wlf_constants_give_its_printed_law_in_the_die():
    # docs/examples' grade as its data sheet prints it (D3 = 0), and the README's figures by hand.
    path = ROOT / "docs" / "examples" / "isofil-hk10-tvhm.toml"
    law = tarnivel.read_material(path)
    assert law["D3_K_per_Pa"] == 0.0
    T = 230.0 + 273.15

    def eta(rate):
        eta0 = law["D1_Pa_s"] * math.exp(-law["A1"] * (T - law["D2_K"]) / (law["A2_K"] + T - law["D2_K"]))
        return eta0 / (1.0 + (eta0 * rate / law["tau_star_Pa"]) ** (1.0 - law["n"]))

    assert eta(0.0) == pytest.approx(541.0, abs=0.05)
    assert eta(100.0) == pytest.approx(235.8, abs=0.05)
    dies = {mode: tarnivel.solve(material=path, temperature=230, mode=mode) for mode in ("precise", "shooting")}
    for mode, r in dies.items():
        assert r.converged, (mode, r.message)
        assert r.warnings == []  # no [fit] table, no doubtful constant
        for rates, viscosities in ((r.SR_S1, r.VIS_S1), (r.SR_S2, r.VIS_S2)):
            for rate, viscosity in zip(rates, viscosities):
                assert viscosity == pytest.approx(eta(rate), rel=1e-10), (mode, rate)
    assert dies["shooting"].entrance_pressure_mpa == pytest.approx(dies["precise"].entrance_pressure_mpa, rel=1e-5)
