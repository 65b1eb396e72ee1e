// Names of one community and of one member in one community, as the caches of a community switch
// file them.

/**
 * The lower-case host (with port, without a scheme's default port) of a tenant URL; ws and wss
 * read as http and https. Null for an empty or unparsable URL.
 */
export function tenantHostKey(url: string | null | undefined): string | null {
  const text = (url ?? "").trim();
  if (text === "") return null;
  try {
    const host = new URL(text.replace(/^ws(s?):\/\//i, "http$1://")).host.trim().toLowerCase();
    return host === "" ? null : host;
  } catch {
    return null;
  }
}

/** "<public key>::<host key>", both trimmed and lower-cased; null when either is missing. */
export function communitySessionKey(pubkey: string | null | undefined, tenantUrl: string | null | undefined): string | null {
  const key = (pubkey ?? "").trim().toLowerCase();
  const host = tenantHostKey(tenantUrl);
  return key === "" || host === null ? null : `${key}::${host}`;
}

/** Both URLs have a host key and it is the same. */
export function sameTenantHost(a: string | null | undefined, b: string | null | undefined): boolean {
  const left = tenantHostKey(a);
  return left !== null && left === tenantHostKey(b);
}

/** Both URLs have a host key and they differ: the relay's data belongs to another community. */
export function isRelayBoundElsewhere(activeUrl: string | null | undefined, boundUrl: string | null | undefined): boolean {
  const active = tenantHostKey(activeUrl);
  const bound = tenantHostKey(boundUrl);
  return active !== null && bound !== null && active !== bound;
}
