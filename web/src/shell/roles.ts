// The roles of a community's members and the role the page acts with.

export const APP_ROLES = ["admin", "builder", "sales", "support"] as const;
export type AppRole = (typeof APP_ROLES)[number];

export function parseAppRole(text: unknown): AppRole | null {
  return typeof text === "string" && (APP_ROLES as readonly string[]).includes(text) ? (text as AppRole) : null;
}

export function isPrivilegedRole(role: unknown): boolean {
  return role === "admin" || role === "builder";
}

/**
 * The role the page acts with. The stored developer role overrides the directory's unless it is
 * "builder", the default that means no override; then the member's directory role, or "admin" for
 * a member without a known role (a loopback community has no membership). A stored value that is
 * not a role is no override either.
 */
export function effectiveAppRole(directoryRole: unknown, developerRole: unknown, _tenantUrl?: string): AppRole {
  const override = parseAppRole(developerRole);
  if (override !== null && override !== "builder") return override;
  return parseAppRole(directoryRole) ?? "admin";
}

export function canManageMembers(effectiveRole: unknown, directoryRole: unknown): boolean {
  return isPrivilegedRole(directoryRole) || isPrivilegedRole(effectiveRole);
}

/** A directory member whose status is "active". */
export function isActiveMember(member: { appStatus?: unknown } | null | undefined): boolean {
  return member?.appStatus === "active";
}
