"""A tolerance study on a real Dask deployment: a scheduler and two workers, each a process of its own on
loopback ports, one of them killed with SIGKILL while it solves. Dask runs its lost chunks again on the
other worker, and the study is complete and identical to the one solved in this process."""

import os
import pathlib
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

import distributed
import pytest

import tarnivel
import tarnivel.cluster

STUDY = {"tolerances": {"H1": 0.001, "H2": 0.001, "Lend1": 0.005}, "samples": 480, "seed": 3,
         "min_uniformity": 0.9975}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def dask_command(*args):
    # The dask command of this interpreter's installation, else the one on the PATH.
    beside = pathlib.Path(sys.executable).with_name("dask")
    return [str(beside) if beside.exists() else shutil.which("dask"), *args]


@pytest.fixture
def deployment(tmp_path):
    """The scheduler's address and the worker processes by name; every process is ended by its id."""
    port = free_port()
    address = f"tcp://127.0.0.1:{port}"
    processes = {}

    def start(name, *args):
        log = open(tmp_path / f"{name}.log", "w")
        processes[name] = subprocess.Popen(dask_command(*args), stdout=log, stderr=subprocess.STDOUT, cwd=tmp_path,
                                           env=os.environ.copy())
        log.close()

    try:
        start("scheduler", "scheduler", "--host", "127.0.0.1", "--port", str(port), "--no-dashboard")
        for name in ("w1", "w2"):
            # No nanny: the worker is the process the test kills, and nothing restarts it.
            start(name, "worker", address, "--host", "127.0.0.1", "--nthreads", "1", "--no-nanny", "--name", name,
                  "--no-dashboard")
        yield address, processes
    finally:
        for name, process in processes.items():
            if process.poll() is None:
                os.kill(process.pid, signal.SIGTERM)
        for name, process in processes.items():
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.kill(process.pid, signal.SIGKILL)
                process.wait()


def worker_address(client, name):
    for address, info in client.scheduler_info()["workers"].items():
        if info["name"] == name:
            return address
    return None


def test_a_worker_killed_mid_study_leaves_the_result_complete_and_unchanged(deployment):
    address, processes = deployment
    local = tarnivel.tolerance_study(threads=1, **STUDY)

    with distributed.Client(address, timeout=60) as client:
        client.wait_for_workers(2, timeout=60)
        victim = worker_address(client, "w1")
        outcome = {}

        def run():
            try:
                outcome["study"] = tarnivel.tolerance_study(client=client, chunk_size=20, **STUDY)
            except BaseException as e:  # reported below, in the test's thread
                outcome["error"] = e

        runner = threading.Thread(target=run)
        runner.start()
        # Kill w1 once it has finished some chunks and is busy with more.
        deadline = time.monotonic() + 120
        killed_while_busy = False
        while time.monotonic() < deadline and runner.is_alive():
            done = client.run_on_scheduler(lambda dask_scheduler: sum(
                1 for ts in dask_scheduler.tasks.values() if ts.state == "memory"))
            busy = client.processing().get(victim, ())
            if done >= 3 and busy:
                os.kill(processes["w1"].pid, signal.SIGKILL)
                killed_while_busy = True
                break
            time.sleep(0.02)
        runner.join(timeout=300)
        assert not runner.is_alive()
        assert killed_while_busy, "the study ended before w1 could be killed in the middle of it"
        assert processes["w1"].wait(timeout=10) == -signal.SIGKILL
        assert "error" not in outcome, outcome.get("error")
        assert [info["name"] for info in client.scheduler_info()["workers"].values()] == ["w2"]

    study = outcome["study"]
    assert len(study.samples) == STUDY["samples"]
    assert study.samples.equals(local.samples)
    assert study.summary.equals(local.summary)
    assert (study.solved, study.nominal_uniformity) == (local.solved, local.nominal_uniformity)
