// The test tenant in process: startTenantHost() runs a tenant host here (with its HTTP control
// API unless asked not to) and gives the same client as connectTenantHost(url) does over HTTP.
import { TenantHost } from './lib/host.mjs';
import { hostClient } from './client.mjs';

export { connectTenantHost, tenantHandle, TENANT_CALLS } from './client.mjs';
export { fixtures } from './lib/keys.mjs';
export { DEFAULT_RULES } from './lib/tenant.mjs';
export { TEST_TENANT_DOMAIN } from './lib/pki.mjs';

// Arguments and results cross as JSON, exactly as over the control API, so a test can never
// share (and later change) an object with the tenant.
const viaJson = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

export async function startTenantHost({ control = true, controlPort = 0 } = {}) {
  const host = new TenantHost();
  const url = control ? await host.listenControl(controlPort) : null;
  const call = async (op, tenant, args) => viaJson(await host.call(op, tenant, viaJson(args)));
  return { ...hostClient(url, call), close: () => host.close() };
}
