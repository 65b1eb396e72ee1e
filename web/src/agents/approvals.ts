// The approvals a member still has to decide and the grants they gave, kept on this device.
//
// Bot ids repeat across communities (every community has its "ostra"), so each entry and grant
// records the host of the community that was active when it was made, and every operation sees
// only the active community's. Entries written before that carry no host and are left out.
import { activeCommunity } from "../platform/communities";
import { isRecord } from "../platform/jsonValue";
import { readStoredJson, writeStoredText } from "../platform/webStorage";
import type { Approval, ApprovalKind } from "./presenterTypes";

export const APPROVALS_KEY = "platform.agent-approvals.v1";

/** Permission the member gave a bot; it lasts until an approval with the same key is denied. */
export interface ApprovalGrant {
  botId: string;
  kind: ApprovalKind;
  /** Trimmed; always empty for "computer". */
  connectorId: string;
  /** Milliseconds; recorded only. */
  grantedAt: number;
}

interface StoredApproval extends Approval {
  communityHost: string;
}

interface StoredGrant extends ApprovalGrant {
  communityHost: string;
}

interface StoredApprovals {
  pending: StoredApproval[];
  grants: StoredGrant[];
}

const hostText = (value: unknown): string => (typeof value === "string" ? value.trim().toLowerCase() : "");

const currentHost = (): string => hostText(activeCommunity().host);

function readPending(value: unknown): StoredApproval | null {
  if (!isRecord(value) || typeof value.id !== "string" || typeof value.botId !== "string") return null;
  if (value.status !== "pending") return null;
  const communityHost = hostText(value.communityHost);
  if (communityHost === "") return null;
  const entry: StoredApproval = {
    id: value.id,
    botId: value.botId,
    kind: value.kind === "connector" ? "connector" : "computer",
    summary: typeof value.summary === "string" ? value.summary : "Needs your approval",
    status: "pending",
    createdAt: typeof value.createdAt === "number" && Number.isFinite(value.createdAt) ? value.createdAt : 0,
    communityHost,
  };
  if (typeof value.connectorId === "string") entry.connectorId = value.connectorId;
  if (typeof value.action === "string") entry.action = value.action;
  return entry;
}

function readGrant(value: unknown): StoredGrant | null {
  if (!isRecord(value) || typeof value.botId !== "string") return null;
  if (value.kind !== "computer" && value.kind !== "connector") return null;
  const communityHost = hostText(value.communityHost);
  if (communityHost === "") return null;
  return {
    botId: value.botId,
    kind: value.kind,
    connectorId: value.kind === "connector" && typeof value.connectorId === "string" ? value.connectorId.trim() : "",
    grantedAt: typeof value.grantedAt === "number" && Number.isFinite(value.grantedAt) ? value.grantedAt : 0,
    communityHost,
  };
}

/** Everything stored, every community's; unreadable content reads as nothing. */
function readAll(): StoredApprovals {
  const value = readStoredJson("local", APPROVALS_KEY);
  if (!isRecord(value)) return { pending: [], grants: [] };
  const list = <T>(items: unknown, read: (item: unknown) => T | null): T[] =>
    Array.isArray(items) ? items.map(read).filter((item): item is T => item !== null) : [];
  return { pending: list(value.pending, readPending), grants: list(value.grants, readGrant) };
}

function writeAll(stored: StoredApprovals): void {
  writeStoredText("local", APPROVALS_KEY, JSON.stringify(stored));
}

/** The connector id that counts for a grant key: none for the computer. */
const keyConnector = (kind: ApprovalKind, connectorId: string | null | undefined): string =>
  kind === "connector" ? (connectorId ?? "").trim() : "";

const grantKey = (botId: string, kind: ApprovalKind, connectorId: string | null | undefined): string =>
  `${botId}\n${kind}\n${keyConnector(kind, connectorId)}`;

const withoutHost = ({ communityHost: _host, ...approval }: StoredApproval): Approval => approval;

/** The active community's pending approvals, of one bot when a bot id is given, oldest first. */
export function pendingApprovals(botId?: string): Approval[] {
  const host = currentHost();
  return readAll()
    .pending.filter((entry) => entry.communityHost === host && (botId === undefined || entry.botId === botId))
    .map(withoutHost);
}

/**
 * Keeps a pending approval: it replaces any entry with its id and any of the same bot and kind;
 * an approval that is no longer pending only takes those away.
 */
export function savePendingApproval(approval: Approval): void {
  const host = currentHost();
  const stored = readAll();
  const pending = stored.pending.filter(
    (entry) =>
      entry.communityHost !== host ||
      (entry.id !== approval.id && !(entry.botId === approval.botId && entry.kind === approval.kind)),
  );
  if (approval.status === "pending") pending.push({ ...approval, communityHost: host });
  writeAll({ ...stored, pending });
}

export function removePendingApproval(id: string): void {
  const host = currentHost();
  const stored = readAll();
  writeAll({ ...stored, pending: stored.pending.filter((entry) => entry.communityHost !== host || entry.id !== id) });
}

/** Grants the bot the kind (and, for a connector, that connector), replacing an earlier such grant. */
export function grantApproval(botId: string, kind: ApprovalKind, connectorId?: string | null): void {
  const host = currentHost();
  const key = grantKey(botId, kind, connectorId);
  const stored = readAll();
  const grants = stored.grants.filter(
    (grant) => grant.communityHost !== host || grantKey(grant.botId, grant.kind, grant.connectorId) !== key,
  );
  grants.push({ botId, kind, connectorId: keyConnector(kind, connectorId), grantedAt: Date.now(), communityHost: host });
  writeAll({ ...stored, grants });
}

export function revokeApproval(botId: string, kind: ApprovalKind, connectorId?: string | null): void {
  const host = currentHost();
  const key = grantKey(botId, kind, connectorId);
  const stored = readAll();
  writeAll({
    ...stored,
    grants: stored.grants.filter(
      (grant) => grant.communityHost !== host || grantKey(grant.botId, grant.kind, grant.connectorId) !== key,
    ),
  });
}

export function hasApprovalGrant(botId: string, kind: ApprovalKind, connectorId?: string | null): boolean {
  const host = currentHost();
  const key = grantKey(botId, kind, connectorId);
  return readAll().grants.some(
    (grant) => grant.communityHost === host && grantKey(grant.botId, grant.kind, grant.connectorId) === key,
  );
}

/** The connectors the bot may use in the active community; they travel with its every turn. */
export function grantedConnectorIds(botId: string): string[] {
  const host = currentHost();
  return readAll()
    .grants.filter(
      (grant) => grant.communityHost === host && grant.botId === botId && grant.kind === "connector" && grant.connectorId !== "",
    )
    .map((grant) => grant.connectorId);
}

/** Whether a grant already covers what the approval asks for. */
export function isApprovalCovered(approval: Pick<Approval, "botId" | "kind" | "connectorId">): boolean {
  return hasApprovalGrant(approval.botId, approval.kind, approval.connectorId);
}
