// The control client of a tenant host, over its HTTP control API. Plain fetch, no dependencies:
// browser tests and other programs load it from anywhere. Types: client.d.mts.

/** Every control call of a tenant; each becomes a method of a tenant handle. */
export const TENANT_CALLS = [
  'info', 'reset', 'rules', 'setRules', 'setInfo',
  'publish', 'deliverEdit', 'seed', 'flood', 'agentReply',
  'makeGroup', 'setMember', 'removeMember', 'groups',
  'script', 'unscript', 'scripts', 'startService', 'stopService', 'services',
  'presenter', 'presenterSeed', 'presenterSet', 'presenterScript', 'presenterUnscript', 'presenterRelease', 'presenterPush', 'presenterDrop', 'presenterStreams', 'presenterRequests',
  'presenterSyncFault', 'presenterSyncConnections', 'presenterSyncRecords',
  'startLocalViewer', 'viewerSet', 'viewerRequests',
  'startLocalHarness', 'harness', 'harnessSeed', 'harnessSet', 'harnessScript', 'harnessUnscript', 'harnessPush', 'harnessDrop', 'harnessStreams', 'harnessRequests',
  'directory', 'directorySeed', 'directoryScript', 'directoryUnscript', 'directoryRelease', 'directoryScripts', 'directoryRequests', 'directorySwitch',
  'setUpdateFeed', 'putUpdatePackage', 'updates',
  'connections', 'frames', 'events', 'requests', 'uploads',
  'refuseUpgrade', 'holdUpgrade', 'releaseUpgrades', 'heldUpgrades',
  'challengeFault', 'sendChallenge', 'okFault', 'holdEose', 'releaseEose', 'faults', 'clearFaults',
  'sendClosed', 'sendNotice', 'sendRaw', 'sendBinary', 'drop',
];

/** A tenant handle: the tenant's addresses and one method per control call. */
export function tenantHandle(info, call) {
  const handle = { ...info, call: (op, args = {}) => call(op, info.id, args), close: () => call('close', info.id, {}) };
  for (const op of TENANT_CALLS) handle[op] = (args = {}) => call(op, info.id, args);
  return handle;
}

/** The host's calls on top of a transport `call(op, tenantId, args)`. */
export function hostClient(url, call) {
  return {
    url,
    call,
    createTenant: async (options = {}) => tenantHandle(await call('createTenant', undefined, options), call),
    tenant: async (id) => tenantHandle(await call('info', id, {}), call),
    tenants: () => call('tenants', undefined, {}),
    fixtures: () => call('fixtures', undefined, {}),
  };
}

/** Connects to a tenant host's control API ("http://127.0.0.1:<port>"). */
export function connectTenantHost(url) {
  const base = String(url).replace(/\/+$/, '');
  const call = async (op, tenant, args) => {
    const response = await fetch(`${base}/rpc`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ op, tenant, args }),
    });
    const text = await response.text();
    let reply;
    try {
      reply = JSON.parse(text);
    } catch {
      throw new Error(`tenant host: ${op}: answer is not JSON (${response.status}): ${text.slice(0, 200)}`);
    }
    if (!response.ok || 'error' in reply) throw new Error(`tenant host: ${op}: ${reply.error ?? response.status}`);
    return reply.ok;
  };
  return hostClient(base, call);
}
