// Types of the test tenant's in-process entry (index.mjs).
import type { FixtureIdentity, FixtureName, Rules, TenantHostClient } from "./client.mjs";

export * from "./client.mjs";

export interface InProcessTenantHost extends TenantHostClient {
  close(): Promise<void>;
}

/** Runs a tenant host in this process, with its HTTP control API unless `control` is false. */
export declare function startTenantHost(options?: { control?: boolean; controlPort?: number }): Promise<InProcessTenantHost>;
export declare const fixtures: Record<FixtureName, FixtureIdentity>;
export declare const DEFAULT_RULES: Readonly<Rules>;
export declare const TEST_TENANT_DOMAIN: "tavrin.test";
