// The browser tests' globalSetup: one tenant host (test/tenant/main.mjs) for the whole run. Test
// files make their own tenants on it with createTenant() from ./tenant.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import type { TestProject } from "vitest/node";

declare module "vitest" {
  export interface ProvidedContext {
    /** The control API of the run's tenant host. */
    tenantHost: string;
  }
}

const MAIN = fileURLToPath(new URL("../../../test/tenant/main.mjs", import.meta.url));

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  // Its standard input stays open while the run lasts: if this process dies, the host ends too.
  const child = spawn(process.execPath, [MAIN], { stdio: ["pipe", "pipe", "inherit"] });
  const exited = once(child, "exit");
  const lines = createInterface({ input: child.stdout });
  const first = await Promise.race([
    once(lines, "line").then(([line]) => String(line)),
    exited.then(([code]) => Promise.reject(new Error(`tenant host ended before it was ready (exit ${String(code)})`))),
  ]);
  const ready = JSON.parse(first) as { ready?: boolean; control?: string };
  if (!ready.ready || !ready.control) throw new Error(`tenant host: unexpected ready line ${first}`);
  project.provide("tenantHost", ready.control);
  return async () => {
    child.stdin.end();
    await exited;
  };
}
