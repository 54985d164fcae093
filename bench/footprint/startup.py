#!/usr/bin/env python3
"""Start-up and memory of the application against a bare Qt window; see run-startup."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from footprint import pss_kib, start_display, stop, tree  # noqa: E402


def start_up_ms(program, env):
    """Milliseconds from starting the process to its first paint flushed."""
    begin = time.monotonic_ns()
    out = subprocess.run([program, "startup"], env=env, capture_output=True, text=True, timeout=60)
    for line in out.stdout.splitlines():
        if line.startswith("painted "):
            return (int(line.split()[1]) - begin) / 1e6
    sys.exit(f"{program} printed no first paint (code {out.returncode}): {out.stderr[-500:]}")


def pss_mib(program, env, settle):
    proc = subprocess.Popen([program, "idle"], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    try:
        if proc.stdout.readline().strip() != "ready":
            sys.exit(f"{program} did not start")
        time.sleep(settle)
        return sum(pss_kib(p) for p in tree(proc.pid)) / 1024
    finally:
        stop(proc)


def main():
    rounds, app, bare = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    env = dict(os.environ)
    work = tempfile.mkdtemp(prefix="cuewise-startup-")
    env["CUEWISE_DOCUMENTS_DIR"] = os.path.join(work, "documents")
    env.setdefault("QT_QPA_PLATFORM", "xcb")
    xvfb = start_display(env)
    programs = {"application": app, "bare Qt window": bare}
    starts = {k: [] for k in programs}
    pss = {k: [] for k in programs}
    try:
        for p in programs.values():  # the documents directory made, the page cache warm
            start_up_ms(p, env)
        # Alternating, so both see the same machine.
        for _ in range(rounds):
            for name, p in programs.items():
                starts[name].append(start_up_ms(p, env))
        for _ in range(3):
            for name, p in programs.items():
                pss[name].append(pss_mib(p, env, settle=2))
    finally:
        if xvfb:
            stop(xvfb)
        shutil.rmtree(work, ignore_errors=True)

    def q(values, f):
        values = sorted(values)
        return values[min(len(values) - 1, int(f * (len(values) - 1)))]

    print(f"start-up to the first paint, {rounds} starts each, alternating; PSS of the idle window"
          f" ({env['QT_QPA_PLATFORM']}), median of 3")
    print(f"{'':34}{'application':>12}{'bare Qt':>12}{'ratio':>8}")
    a, b = starts["application"], starts["bare Qt window"]
    for label, f in (("start-up p50 (ms)", 0.5), ("start-up p90 (ms)", 0.9)):
        print(f"{label:34}{q(a, f):12.1f}{q(b, f):12.1f}{q(a, f) / q(b, f):8.2f}")
    pa, pb = statistics.median(pss["application"]), statistics.median(pss["bare Qt window"])
    print(f"{'PSS (MiB)':34}{pa:12.2f}{pb:12.2f}{pa / pb:8.2f}")


if __name__ == "__main__":
    main()
