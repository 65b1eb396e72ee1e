#!/usr/bin/env python3
"""Start-up benchmark of the desktop program against a bare WebKitGTK program (not a test).

Both programs serve the same embedded page from app://main/ and report through the same probe
(bench/startup_probe.c, loaded with LD_PRELOAD). Milestones, from process start:
  load-finished     the main view's page has finished loading (both programs)
  first-round-trip  the first reply to the page's bridge (our program only)
Memory: proportional set size (PSS) of the whole process tree (the program and WebKit's web and
network processes), a few seconds after the page has loaded.

  bench/startup.py --build <build-dir> [--runs N] [--settle S]

The build needs -DTAVRIN_BUILD_GTK=ON -DTAVRIN_BUILD_BENCH=ON (targets tavrin,
tavrin-bench-startup-bare, tavrin-startup-probe), as `make bench` configures build-bench. Without
$DISPLAY it starts its own Xvfb.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def children_of(pid):
    kids = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        kids.setdefault(ppid, []).append(int(entry))
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo.extend(kids.get(p, []))
    return tree


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def run_once(command, probe_lib, want, settle, timeout, env_extra):
    work = tempfile.mkdtemp(prefix="tavrin-startup-")
    probe = os.path.join(work, "probe.log")
    env = dict(os.environ)
    env.update(env_extra)
    env.update({
        "LD_PRELOAD": probe_lib,
        "TAVRIN_STARTUP_PROBE": probe,
        "HOME": work,
        "XDG_DATA_HOME": os.path.join(work, "data"),
        "XDG_CACHE_HOME": os.path.join(work, "cache"),
        "XDG_CONFIG_HOME": os.path.join(work, "config"),
    })
    start = time.monotonic() * 1000.0
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    marks = {}
    try:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and not all(m in marks for m in want):
            if proc.poll() is not None:
                raise RuntimeError(f"{command[0]} ended early with status {proc.returncode}")
            if os.path.exists(probe):
                with open(probe) as f:
                    for line in f:
                        name, at = line.split()
                        marks.setdefault(name, float(at) - start)
            time.sleep(0.005)
        missing = [m for m in want if m not in marks]
        if missing:
            raise RuntimeError(f"{command[0]}: no {', '.join(missing)} within {timeout} s")
        time.sleep(settle)
        tree = children_of(proc.pid)
        per_process = {p: pss_kib(p) for p in tree}
        marks["pss_kib"] = sum(per_process.values())
        marks["processes"] = sorted(process_name(p) for p in tree)
        return marks
    finally:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
            proc.wait(timeout=5)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True, help="build directory")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--settle", type=float, default=3.0, help="seconds after load before memory is read")
    ap.add_argument("--timeout", type=float, default=60.0)
    args = ap.parse_args()

    program = os.path.join(args.build, "src", "tavrin")
    bare = os.path.join(args.build, "bench", "tavrin-bench-startup-bare")
    probe = os.path.abspath(os.path.join(args.build, "bench", "libtavrin-startup-probe.so"))
    for path in (program, bare, probe):
        if not os.path.exists(path):
            sys.exit(f"startup.py: {path} is missing (`make bench` builds it in build-bench; or configure the "
                     "build with -DTAVRIN_BUILD_GTK=ON -DTAVRIN_BUILD_BENCH=ON)")

    xvfb = None
    env_extra = {}
    if not os.environ.get("DISPLAY"):
        display = ":%d" % (90 + os.getpid() % 100)
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        env_extra["DISPLAY"] = display
    try:
        results = {"ours": [], "bare": []}
        for i in range(args.runs):
            # Alternate, so that a busy moment of the machine does not land on one side only.
            results["bare"].append(run_once([bare], probe, ["load-finished"], args.settle, args.timeout, env_extra))
            results["ours"].append(run_once([os.path.abspath(program)], probe, ["load-finished", "first-round-trip"],
                                            args.settle, args.timeout, env_extra))
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()

    def median(side, key):
        return statistics.median(r[key] for r in results[side])

    load_ours, load_bare = median("ours", "load-finished"), median("bare", "load-finished")
    trip = median("ours", "first-round-trip")
    pss_ours, pss_bare = median("ours", "pss_kib"), median("bare", "pss_kib")
    print(f"runs: {args.runs} each (medians)")
    print(f"bare  load finished {load_bare:8.1f} ms   PSS {pss_bare / 1024:7.1f} MiB   {results['bare'][-1]['processes']}")
    print(f"ours  load finished {load_ours:8.1f} ms   PSS {pss_ours / 1024:7.1f} MiB   {results['ours'][-1]['processes']}")
    print(f"ours  first native round trip {trip:8.1f} ms")
    print(f"ratio load finished (ours / bare): {load_ours / load_bare:.2f}")
    print(f"ratio first round trip (ours) / load finished (bare): {trip / load_bare:.2f}")
    print(f"ratio PSS of the process tree (ours / bare): {pss_ours / pss_bare:.2f}")


if __name__ == "__main__":
    main()
