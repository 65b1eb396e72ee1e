// A globalSetup of the browser tests: a folder for the run's page builds, which the test files
// share (e2e/support/harness.ts builds a page with the same values once per run). Removed at the
// end of the run.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { TestProject } from "vitest/node";

declare module "vitest" {
  export interface ProvidedContext {
    /** The folder of the run's shared page builds. */
    pageBuildCache: string;
  }
}

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const folder = await mkdtemp(join(tmpdir(), "tavrin-page-builds-"));
  project.provide("pageBuildCache", folder);
  return () => rm(folder, { recursive: true, force: true });
}
