// Which data classes the community's memory may use, per role: the classes, the roles and their
// labels, the defaults, and the edits of the matrix.
import type { BrainGrants } from "./client";

export const BRAIN_DATA_CLASSES = ["ai_chat", "channels", "dms", "directory", "usage", "bot_private"] as const;
export type BrainDataClass = (typeof BRAIN_DATA_CLASSES)[number];

export const BRAIN_DATA_CLASS_LABELS: Readonly<Record<BrainDataClass, string>> = Object.freeze({
  ai_chat: "AI Chat memory",
  channels: "Channels",
  dms: "DMs",
  directory: "Directory / roster",
  usage: "Usage metering",
  bot_private: "Bot / private",
});

/** The rows that always come first. */
export const BRAIN_MATRIX_ROLES: readonly string[] = Object.freeze(["admin", "member"]);

export const BRAIN_ROLE_LABELS: Readonly<Record<string, string>> = Object.freeze({
  admin: "Admin",
  member: "Member",
  builder: "Builder",
  sales: "Sales",
  support: "Support",
});

export const ADDABLE_BRAIN_ROLES: readonly string[] = Object.freeze(["builder", "sales", "support"]);

export type BrainAccessMatrixRoles = Record<string, BrainGrants>;

/** Every class off except AI Chat memory, which is `aiChat`. */
export function defaultBrainGrants(aiChat = true): BrainGrants {
  const grants: BrainGrants = {};
  for (const dataClass of BRAIN_DATA_CLASSES) grants[dataClass] = dataClass === "ai_chat" ? aiChat : false;
  return grants;
}

export function defaultMemberBrainGrants(): BrainGrants {
  return defaultBrainGrants(true);
}

/** Admins with every class, members with the member defaults. */
export function defaultBrainAccessMatrix(): BrainAccessMatrixRoles {
  const admin: BrainGrants = {};
  for (const dataClass of BRAIN_DATA_CLASSES) admin[dataClass] = true;
  return { admin, member: defaultMemberBrainGrants() };
}

/** A new matrix with one grant of the role set; a role without grants starts from the defaults. */
export function setBrainGrant(
  matrix: BrainAccessMatrixRoles,
  role: string,
  dataClass: string,
  value: boolean,
): BrainAccessMatrixRoles {
  const existing = Object.hasOwn(matrix, role) ? matrix[role] : undefined;
  const grants = { ...(existing ?? defaultBrainGrants(role === "admin")), [dataClass]: value };
  return { ...matrix, [role]: grants };
}

/** Adds the role (trimmed, lower-cased) with the default grants; a blank or present role changes nothing. */
export function addBrainMatrixRole(matrix: BrainAccessMatrixRoles, role: string): BrainAccessMatrixRoles {
  const name = role.trim().toLowerCase();
  if (name === "" || Object.hasOwn(matrix, name)) return matrix;
  return { ...matrix, [name]: defaultBrainGrants(true) };
}

/** The rows in their order: "admin" and "member" when present, then every other role as given. */
export function brainMatrixRowIds(matrix: BrainAccessMatrixRoles): string[] {
  const roles = Object.keys(matrix);
  return [...BRAIN_MATRIX_ROLES.filter((role) => roles.includes(role)), ...roles.filter((role) => !BRAIN_MATRIX_ROLES.includes(role))];
}
