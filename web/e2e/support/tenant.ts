// A test tenant for one browser test file, on the run's tenant host (./tenant-setup.ts).
import { inject } from "vitest";
import { connectTenantHost, type CreateTenantOptions, type Tenant } from "../../../test/tenant/client.mjs";

export type { Tenant } from "../../../test/tenant/client.mjs";

/** A tenant with its own port, state and relay key; close it in afterAll. */
export function createTenant(options: CreateTenantOptions = {}): Promise<Tenant> {
  return connectTenantHost(inject("tenantHost")).createTenant(options);
}
