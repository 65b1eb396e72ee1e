// Driving the real desktop program with Debian's WebKitWebDriver over plain W3C WebDriver HTTP.
import { spawn, execFileSync } from "node:child_process";
import { realpathSync } from "node:fs";
import { createServer } from "node:net";

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// One W3C WebDriver command. Resolves with `value`; a WebDriver error is thrown with its message.
// Generous bounds: a loaded machine running the whole suite at once starts the program slowly.
export async function wd(base, method, path, body, timeoutMs = 45000) {
  const res = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json; charset=utf-8" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const reply = await res.json();
  if (!res.ok) {
    const e = new Error(`${method} ${path}: ${reply.value?.error}: ${reply.value?.message}`);
    e.webdriver = reply.value;
    throw e;
  }
  return reply.value;
}

// A WebKitWebDriver of its own, in its own process group: stopping it ends the programs it
// started as well (the driver leaves them running when it is killed).
export async function startDriver({ driver = process.env.TAVRIN_WEBDRIVER ?? "WebKitWebDriver", env = process.env } = {}) {
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  let log = "";
  const child = spawn(driver, [`--port=${port}`], { env, detached: true, stdio: ["ignore", "pipe", "pipe"] });
  child.stdout.on("data", (d) => (log += d));
  child.stderr.on("data", (d) => (log += d));
  const stop = () => {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {
      // already gone
    }
    child.stdout.destroy();
    child.stderr.destroy();
  };
  const until = Date.now() + 10000;
  for (;;) {
    try {
      if ((await wd(base, "GET", "/status", undefined, 1000)).ready) break;
    } catch {
      // not listening yet
    }
    if (Date.now() > until) {
      stop();
      throw new Error(`WebKitWebDriver did not start:\n${log}`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  return {
    pid: child.pid,
    log: () => log,
    stop,
    // No browserName: the driver would compare it with the name our program reports.
    newSession: (binary, args, timeoutMs) =>
      wd(base, "POST", "/session", { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } } },
         timeoutMs),
    command: (method, path, body, timeoutMs) => wd(base, method, path, body, timeoutMs),
  };
}

// The processes the driver has started.
export function childPids(pid) {
  try {
    return execFileSync("pgrep", ["-P", String(pid)], { encoding: "utf8" }).split("\n").filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

// The programs the driver has started: their executables.
export function childExecutables(pid) {
  return childPids(pid).flatMap((p) => {
    try {
      return [realpathSync(`/proc/${p}/exe`)];
    } catch {
      return [];
    }
  });
}
