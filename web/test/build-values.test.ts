import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { deploymentValues, makeBuildEnv, repositoryRoot } from "../vite.config.ts";

describe("build values", () => {
  test("the deployment's agent keys reach the page", () => {
    const env = makeBuildEnv();
    expect(env.VITE_TENANT_AGENT_PUBKEY).toBe(deploymentValues.tenantAgentPubkey);
    expect(env.VITE_LOCAL_AGENT_PUBKEY).toBe(deploymentValues.localAgentPubkey);
    expect(env.VITE_TENANT_URL).toBe(`wss://${deploymentValues.tenantHost}`);
  });

  test("the page's own version is the one the program reports", () => {
    const record = readFileSync(join(repositoryRoot, "config/app_context.hpp"), "utf8");
    const programVersion = /kVersion = "([^"]+)"/.exec(record)?.[1];
    expect(programVersion).toMatch(/^\d+\.\d+\.\d+$/);
    expect(makeBuildEnv().VITE_PAGE_VERSION).toBe(programVersion);
  });

  test("overrides replace deployment values for a test build", () => {
    const key = "ab".repeat(32);
    const env = makeBuildEnv({ tenantHost: "tenant.test", localAgentPubkey: key });
    expect(env).toMatchObject({
      VITE_TENANT_HOST: "tenant.test",
      VITE_DIRECTORY_HTTP_URL: "https://tenant.test/directory",
      VITE_LOCAL_AGENT_PUBKEY: key,
      VITE_TENANT_AGENT_PUBKEY: deploymentValues.tenantAgentPubkey,
    });
  });

  test("the whiteboard kit's licence key comes from the build's environment only", () => {
    const saved = process.env.VITE_TLDRAW_LICENSE_KEY;
    try {
      delete process.env.VITE_TLDRAW_LICENSE_KEY;
      expect(makeBuildEnv().VITE_TLDRAW_LICENSE_KEY).toBe("");
      process.env.VITE_TLDRAW_LICENSE_KEY = " tldraw-key.signature \n";
      expect(makeBuildEnv().VITE_TLDRAW_LICENSE_KEY).toBe("tldraw-key.signature");
    } finally {
      if (saved === undefined) delete process.env.VITE_TLDRAW_LICENSE_KEY;
      else process.env.VITE_TLDRAW_LICENSE_KEY = saved;
    }
  });

  test.each([
    ["upper-case digits", "AB".repeat(32)],
    ["63 digits", "a".repeat(63)],
    ["65 digits", "a".repeat(65)],
    ["a non-hex letter", `${"a".repeat(63)}g`],
    ["empty", ""],
  ])("an agent key with %s stops the build", (_, key) => {
    expect(() => makeBuildEnv({ tenantAgentPubkey: key })).toThrow(/tenantAgentPubkey must be 64 lower-case hex digits/);
    expect(() => makeBuildEnv({ localAgentPubkey: key })).toThrow(/localAgentPubkey must be 64 lower-case hex digits/);
  });
});
