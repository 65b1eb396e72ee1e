#!/usr/bin/env python3
"""Start-up benchmark of the desktop program against a bare WebKitGTK program (not a test).

Both programs serve the same embedded page from app://main/ and report through the same probe
(bench/startup_probe.c, loaded with LD_PRELOAD). The page is the whole app, built (as make bench
builds build-bench) pointed at a test tenant on this computer, which this script starts
(node test/tenant/main.mjs --port 3000) and sets back to the same small community before each
start: one community open, a channel with a few messages. Milestones, from process start:
  load-uri          the program asks its view to load the page: its own set-up is done (both)
  load-finished     the main view's page has finished loading (both programs)
  shell-mounted     the app's shell has mounted (boot phase "react"; both programs)
  first-round-trip  the first reply to the page's bridge (our program only)
  messages-shown    the seeded messages are in the DOM: the first usable screen (both programs)
Requests: how many the page makes of app://, and which it makes more than once.
Memory: proportional set size (PSS) of the whole process tree (the program and WebKit's web and
network processes), a few seconds after the last milestone.
Targets: first native round trip <= 1.10 x the bare program's load-finished; messages shown
<= 0.85 x the bare program's and <= 2.5 s on a quiet machine; PSS <= 1.05 x the bare program's.

  bench/startup.py --build <build-dir> [--runs N] [--settle S] [--json FILE]

The build needs -DTAVRIN_BUILD_GTK=ON -DTAVRIN_BUILD_BENCH=ON (targets tavrin,
tavrin-bench-startup-bare, tavrin-startup-probe) and the page built with
-DTAVRIN_PAGE_VITE_CONFIG=e2e/app-page/loopback.vite.config.ts, as `make bench` configures
build-bench. Port 3000 must be free. Without $DISPLAY it starts its own Xvfb.
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Tenant:
    """The test tenant on 127.0.0.1:3000, driven through its control API."""

    def __init__(self):
        self.proc = subprocess.Popen(["node", os.path.join(REPO, "test/tenant/main.mjs"), "--port", "3000"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True, cwd=REPO)
        line = self.proc.stdout.readline()
        try:
            ready = json.loads(line)
        except ValueError:
            ready = {}
        if not ready.get("ready"):
            err = self.proc.stderr.read() if self.proc.poll() is not None else ""
            self.close()
            sys.exit(f"startup.py: the test tenant did not start on port 3000 (is it taken?): {line.strip()} {err.strip()}")
        self.control = ready["control"]
        self.id = ready["tenant"]["id"]

    def call(self, op, args=None):
        body = json.dumps({"op": op, "tenant": self.id, "args": args or {}}).encode()
        req = urllib.request.Request(self.control + "/rpc", data=body, headers={"content-type": "application/json"})
        with urllib.request.urlopen(req, timeout=30) as res:
            return json.loads(res.read())["ok"]

    def seed(self):
        """A fresh state: one channel, "general", with a few messages."""
        self.call("reset", {"dropSockets": True})
        self.call("makeGroup", {"id": "general", "name": "general", "owner": "bob", "members": ["carol"]})
        now = int(time.time())
        # The last text is what the probe waits for (kLastSeededMessage in bench/startup_probe.c).
        for i, (who, text) in enumerate([("bob", "Morning all."), ("carol", "The release goes out on Thursday."),
                                         ("bob", "Notes are in the shared folder.")]):
            self.call("publish", {"as": who, "kind": 9, "content": text, "tags": [["h", "general"]],
                                  "created_at": now - 600 + i * 60})

    def close(self):
        try:
            self.proc.stdin.close()
            self.proc.wait(timeout=10)
        except (subprocess.TimeoutExpired, OSError):
            self.proc.kill()
            self.proc.wait()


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


def run_once(command, probe_lib, want, settle, timeout, env_extra, tenant):
    tenant.seed()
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
        "XDG_STATE_HOME": os.path.join(work, "state"),
        # No keyring of the machine: the identity's wrapping key goes to a key file of the run.
        "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(work, "no-bus"),
        "PLATFORM_SKIP_HARNESS_SPAWN": "1",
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
                        if not name.startswith("request:"):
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
        with open(probe) as f:
            requested = [line.split()[0][len("request:"):] for line in f if line.startswith("request:")]
        marks["requests"] = len(requested)
        marks["requested_again"] = sorted({uri for uri in requested if requested.count(uri) > 1})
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
    ap.add_argument("--json", help="also write every run's milestones to this file")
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
    tenant = Tenant()
    try:
        results = {"ours": [], "bare": []}
        for i in range(args.runs):
            # Alternate, so that a busy moment of the machine does not land on one side only.
            results["bare"].append(run_once([bare], probe, ["load-uri", "load-finished", "shell-mounted", "messages-shown"], args.settle,
                                            args.timeout, env_extra, tenant))
            results["ours"].append(run_once([os.path.abspath(program)], probe,
                                            ["load-uri", "load-finished", "shell-mounted", "first-round-trip", "messages-shown"],
                                            args.settle, args.timeout, env_extra, tenant))
    finally:
        tenant.close()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()

    def median(side, key):
        return statistics.median(r[key] for r in results[side])

    uri_ours, uri_bare = median("ours", "load-uri"), median("bare", "load-uri")
    load_ours, load_bare = median("ours", "load-finished"), median("bare", "load-finished")
    shell_ours, shell_bare = median("ours", "shell-mounted"), median("bare", "shell-mounted")
    trip = median("ours", "first-round-trip")
    shown_ours, shown_bare = median("ours", "messages-shown"), median("bare", "messages-shown")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    pss_ours, pss_bare = median("ours", "pss_kib"), median("bare", "pss_kib")
    print(f"runs: {args.runs} each (medians); the app on the loopback test tenant, one community open")
    print(f"bare  load finished {load_bare:8.1f} ms   shell mounted {shell_bare:8.1f} ms   PSS {pss_bare / 1024:7.1f} MiB"
          f"   {results['bare'][-1]['processes']}")
    print(f"ours  load finished {load_ours:8.1f} ms   shell mounted {shell_ours:8.1f} ms   PSS {pss_ours / 1024:7.1f} MiB"
          f"   {results['ours'][-1]['processes']}")
    print(f"bare  load asked {uri_bare:8.1f} ms   ours  load asked {uri_ours:8.1f} ms")
    print(f"bare  messages shown {shown_bare:8.1f} ms")
    print(f"bare  app: requests {median('bare', 'requests'):.0f}, again: {results['bare'][-1]['requested_again']}")
    print(f"ours  app: requests {median('ours', 'requests'):.0f}, again: {results['ours'][-1]['requested_again']}")
    print(f"ours  messages shown {shown_ours:8.1f} ms   first native round trip {trip:8.1f} ms")
    print(f"ratio load finished (ours / bare): {load_ours / load_bare:.2f}")
    print(f"ratio shell mounted (ours / bare): {shell_ours / shell_bare:.2f}")
    ok = lambda value, limit: "met" if value <= limit else "NOT met"
    print(f"ratio first round trip (ours) / load finished (bare): {trip / load_bare:.2f}"
          f"  (target <= 1.10: {ok(trip / load_bare, 1.10)})")
    # The pairs' own ratios: a busy moment of the machine lands on both sides of a pair.
    pairs = statistics.median(o["messages-shown"] / b["messages-shown"] for o, b in zip(results["ours"], results["bare"]))
    print(f"ratio messages shown (ours / bare): {shown_ours / shown_bare:.2f}, median of the pairs {pairs:.2f}"
          f"  (target <= 0.85: {ok(pairs, 0.85)}; <= 2500 ms quiet: {ok(shown_ours, 2500)})")
    print(f"ratio PSS of the process tree (ours / bare): {pss_ours / pss_bare:.2f}"
          f"  (target <= 1.05: {ok(pss_ours / pss_bare, 1.05)})")


if __name__ == "__main__":
    main()
