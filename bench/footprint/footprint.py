#!/usr/bin/env python3
"""Measures the application and a Chromium page side by side; see run-footprint."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TICK = os.sysconf("SC_CLK_TCK")


def tree(pid):
    """The process and all its descendants."""
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        try:
            for task in os.listdir(f"/proc/{p}/task"):
                with open(f"/proc/{p}/task/{task}/children") as f:
                    todo.extend(int(c) for c in f.read().split())
        except OSError:
            pass
    return found


def cpu_ticks(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime + stime
    except OSError:
        return 0


def wakeups(pid):
    """Voluntary context switches of every thread: each is a sleep that a wake-up ended."""
    total = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches"):
                        total += int(line.split()[1])
    except OSError:
        pass
    return total


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def measure(proc, seconds, warm_up):
    """CPU (% of one core), PSS (MiB) and wake-ups per second of a process tree."""
    time.sleep(warm_up)
    if proc.poll() is not None:
        sys.exit(f"{proc.args[0]} ended early with code {proc.returncode}")
    pids = tree(proc.pid)
    cpu0 = {p: cpu_ticks(p) for p in pids}
    wake0 = {p: wakeups(p) for p in pids}
    t0 = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - t0
    pids = tree(proc.pid)
    cpu = sum(cpu_ticks(p) - cpu0.get(p, 0) for p in pids) / TICK
    wake = sum(wakeups(p) - wake0.get(p, 0) for p in pids)
    pss = sum(pss_kib(p) for p in pids) / 1024
    return {"cpu": 100 * cpu / elapsed, "pss": pss, "wake": wake / elapsed}


def stop(proc):
    if proc.poll() is None:
        os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()


def start_display(env):
    if env.get("DISPLAY"):
        return None
    for n in range(90, 140):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            break
    xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    for _ in range(100):
        if os.path.exists(f"/tmp/.X11-unix/X{n}"):
            break
        time.sleep(0.05)
    env["DISPLAY"] = f":{n}"
    return xvfb


def run_app(app, mode, seconds, env):
    proc = subprocess.Popen([app, mode], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    try:
        if proc.stdout.readline().strip() != "ready":
            sys.exit(f"{app} did not start")
        return measure(proc, seconds, warm_up=2)
    finally:
        stop(proc)


def run_chromium(page, seconds, profile):
    args = ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu",
            "--no-first-run", "--disable-extensions", "--window-size=1280,720",
            f"--user-data-dir={profile}", "--remote-debugging-port=0",
            "file://" + os.path.abspath(page)]
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        return measure(proc, seconds, warm_up=5)
    finally:
        stop(proc)


def main():
    seconds, app, page = float(sys.argv[1]), sys.argv[2], sys.argv[3]
    env = dict(os.environ)
    work = tempfile.mkdtemp(prefix="cuewise-footprint-")
    env["CUEWISE_DOCUMENTS_DIR"] = os.path.join(work, "documents")
    env.setdefault("QT_QPA_PLATFORM", "xcb")
    xvfb = start_display(env)
    try:
        counting = run_app(app, "counting", seconds, env)
        idle = run_app(app, "idle", seconds, env)
        browser = run_chromium(page, seconds, os.path.join(work, "chromium"))
    finally:
        if xvfb:
            stop(xvfb)
        shutil.rmtree(work, ignore_errors=True)

    print(f"footprint over {seconds:g} s (application window on {env['QT_QPA_PLATFORM']},"
          f" Chromium headless, same countdown)")
    print(f"{'':34}{'application':>12}{'chromium':>12}{'ratio':>8}")
    for key, name in (("pss", "PSS while counting (MiB)"), ("cpu", "CPU while counting (% core)"),
                      ("wake", "wake-ups per second, counting")):
        a, b = counting[key], browser[key]
        ratio = f"{a / b:8.3f}" if b else f"{'-':>8}"
        print(f"{name:34}{a:12.2f}{b:12.2f}{ratio}")
    print(f"{'idle, clock stopped':34}")
    print(f"{'  CPU (% core)':34}{idle['cpu']:12.2f}")
    print(f"{'  wake-ups per second':34}{idle['wake']:12.2f}")


if __name__ == "__main__":
    main()
