"""Materials from Python: the batch's figures for the same material file and temperature."""

import pytest

import tarnivel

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
