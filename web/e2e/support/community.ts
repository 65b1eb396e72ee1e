// Points a page at a test tenant: the page's community registry names the tenant as the active
// community, so the real page (or the harness page) talks to it as it would to its own community.
import type { Page } from "playwright-core";
import { TEST_TENANT_DOMAIN, fixtures } from "../../../test/tenant/index.mjs";
import type { Tenant } from "./tenant";
import type { HarnessBuildOptions } from "./harness";

const REGISTRY_KEY = "platform-host-registry";

export interface PointOptions {
  /** The community's slug in the registry (default: the first label of a remote tenant's host, else "tenant"). */
  slug?: string;
  /** Its display name (default: the tenant's host). */
  name?: string;
}

/** The registry entry of a tenant, as the page stores it. */
export function tenantCommunity(tenant: Pick<Tenant, "host" | "origin" | "url" | "remote">, options: PointOptions = {}) {
  const slug = options.slug ?? (tenant.remote ? (tenant.host.split(".")[0] ?? "tenant") : "tenant");
  return { slug, name: options.name ?? tenant.host, host: tenant.host, hostOrigin: tenant.origin, tenantUrl: tenant.url };
}

/**
 * Before any script of each new document of `page` runs, stores a registry whose only and active
 * community is the tenant. It is stored once per tab: a reload keeps what the page itself saved
 * since, as it would for a member.
 */
export async function pointPageAt(
  page: Page,
  tenant: Pick<Tenant, "host" | "origin" | "url" | "remote">,
  options: PointOptions = {},
): Promise<void> {
  const community = tenantCommunity(tenant, options);
  const registry = JSON.stringify({ hosts: [community], activeHostOrigin: community.hostOrigin });
  const token = `${community.hostOrigin}#${Math.random().toString(36).slice(2)}`;
  await page.addInitScript(
    ([key, value, mark]) => {
      try {
        if (sessionStorage.getItem("tavrin-e2e-pointed") === mark) return;
        localStorage.setItem(key, value);
        sessionStorage.setItem("tavrin-e2e-pointed", mark);
      } catch {
        // A document without storage (about:blank, a sandboxed frame) keeps none.
      }
    },
    [REGISTRY_KEY, registry, token] as const,
  );
}

/**
 * Build values of a test build against test tenants: the tenant's fixture keys as the built-in
 * agent's keys, and for remote mode the test tenant domain as the tenant host (so the tenant's
 * hosts are community hosts of the build). The shipped build keeps the deployment's values.
 */
export function tenantBuildValues(options: { remote?: boolean } = {}): HarnessBuildOptions {
  return {
    tenantAgentPubkey: fixtures.tenantAgent.publicKey,
    localAgentPubkey: fixtures.localAgent.publicKey,
    ...(options.remote ? { tenantHost: TEST_TENANT_DOMAIN } : {}),
  };
}
