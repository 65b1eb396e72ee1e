// The member's side of a presenter bot's approvals: which one is shown, deciding it, and retrying
// what the bot asked for once it is allowed. The presenter calls come in from the caller, so the
// hook knows no addresses.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import {
  grantApproval,
  hasApprovalGrant,
  isApprovalCovered,
  pendingApprovals,
  removePendingApproval,
  revokeApproval,
  savePendingApproval,
} from "./approvals";
import type { Approval, ComputerJoin, ComputerJoinOutcome, ConnectorActionOutcome } from "./presenterTypes";

export type ApprovalDecision = "allow" | "deny";

/** A connector action asked for again after the member allowed it. */
export interface ConnectorActionRequest {
  connectorId: string;
  action: string;
  approvalId?: string;
}

export interface ComputerJoinRequest {
  memberPubkey?: string;
  approvalId?: string;
}

export const DEFAULT_APPROVAL_CONNECTOR = "github";
export const DEFAULT_APPROVAL_ACTION = "write";

export interface ApprovalFlowOptions {
  /** The bot whose conversation is open. */
  botId: string | null | undefined;
  memberPubkey?: string | null;
  enabled: boolean;
  decidePresenterApproval: (botId: string, approvalId: string, decision: ApprovalDecision) => Promise<unknown>;
  runConnectorAction: (botId: string, request: ConnectorActionRequest) => Promise<ConnectorActionOutcome>;
  joinPresenterComputer: (botId: string, request: ComputerJoinRequest) => Promise<ComputerJoinOutcome>;
  /** A join went through: the caller shows its desk. */
  onJoined?: (join: ComputerJoin) => void;
  /** A join waits for approval: the caller drops the desk it showed. */
  onJoinCleared?: () => void;
}

export interface ApprovalFlow {
  pendingApproval: Approval | null;
  approvalDeciding: boolean;
  decideApproval: (decision: ApprovalDecision) => Promise<void>;
  /** A turn came back asking for approval. */
  approvalFromTurn: (approval: Approval) => void;
  /** A computer join came back asking for approval. */
  approvalFromJoin: (approval: Approval) => void;
  /** A computer join went through. */
  joinSucceeded: (join: ComputerJoin) => void;
  /** The allowed approval's id, sent with every computer join until one succeeds or the member denies. */
  joinApprovalId: () => string | undefined;
}

const trimmedKey = (key: string | null | undefined): string | undefined => {
  const text = key?.trim() ?? "";
  return text === "" ? undefined : text;
};

/** The approval to show when a bot's conversation opens: its first stored one no grant covers. */
function firstUncovered(botId: string | undefined): Approval | null {
  if (botId === undefined) return null;
  const first = pendingApprovals(botId)[0];
  return first === undefined || isApprovalCovered(first) ? null : first;
}

export function useApprovalFlow(options: ApprovalFlowOptions): ApprovalFlow {
  const { botId, enabled } = options;
  const selectedBot = enabled ? trimmedKey(botId) : undefined;
  // The shown approval belongs to the bot it was chosen for; opening another bot chooses anew.
  const [shown, setShown] = useState(() => ({ bot: selectedBot, approval: firstUncovered(selectedBot) }));
  if (shown.bot !== selectedBot) setShown({ bot: selectedBot, approval: firstUncovered(selectedBot) });
  const pendingApproval = shown.bot === selectedBot ? shown.approval : null;
  const setPendingApproval = useCallback((approval: Approval | null) => setShown((state) => ({ ...state, approval })), []);
  // Only while that bot's conversation is still the open one.
  const setPendingApprovalOf = useCallback(
    (bot: string, approval: Approval | null) => setShown((state) => (state.bot === bot ? { ...state, approval } : state)),
    [],
  );
  const [approvalDeciding, setApprovalDeciding] = useState(false);
  const rememberedId = useRef<string | undefined>(undefined);
  const deciding = useRef(false);

  // Read by the decision, which outlives the render that started it.
  const latest = useRef(options);
  useLayoutEffect(() => {
    latest.current = options;
  });

  // A stored approval that a grant already covers is no longer asked for.
  useEffect(() => {
    if (selectedBot === undefined) return;
    const first = pendingApprovals(selectedBot)[0];
    if (first !== undefined && isApprovalCovered(first)) removePendingApproval(first.id);
  }, [selectedBot]);

  const approvalFromTurn = useCallback(
    (approval: Approval) => {
      if (isApprovalCovered(approval)) {
        removePendingApproval(approval.id);
        setPendingApproval(null);
        return;
      }
      savePendingApproval(approval);
      setPendingApproval(approval);
    },
    [setPendingApproval],
  );

  const approvalFromJoin = useCallback(
    (approval: Approval) => {
      if (hasApprovalGrant(approval.botId, "computer")) {
        removePendingApproval(approval.id);
        setPendingApproval(null);
      } else {
        savePendingApproval(approval);
        setPendingApproval(approval);
      }
      latest.current.onJoinCleared?.();
    },
    [setPendingApproval],
  );

  const joinSucceeded = useCallback(
    (join: ComputerJoin) => {
      rememberedId.current = undefined;
      setPendingApproval(null);
      latest.current.onJoined?.(join);
    },
    [setPendingApproval],
  );

  const joinApprovalId = useCallback(() => rememberedId.current, []);

  const decideApproval = useCallback(
    async (decision: ApprovalDecision) => {
      const current = latest.current;
      const bot = current.enabled ? trimmedKey(current.botId) : undefined;
      const approval = pendingApproval;
      if (bot === undefined || approval === null || deciding.current) return;
      // A retry that finishes after the member opened another bot must not show its outcome there.
      const stillOpen = () => latest.current.enabled && trimmedKey(latest.current.botId) === bot;
      deciding.current = true;
      setApprovalDeciding(true);
      try {
        try {
          await current.decidePresenterApproval(approval.botId, approval.id, decision);
        } catch {
          // The card stays for another try; the presenter's answer is not shown.
          return;
        }
        removePendingApproval(approval.id);
        const connectorId = approval.kind === "connector" ? (approval.connectorId ?? DEFAULT_APPROVAL_CONNECTOR) : undefined;
        if (decision === "deny") {
          revokeApproval(approval.botId, approval.kind, connectorId);
          rememberedId.current = undefined;
          setPendingApprovalOf(bot, null);
          return;
        }
        grantApproval(approval.botId, approval.kind, connectorId);
        rememberedId.current = approval.id;
        setPendingApprovalOf(bot, null);
        try {
          if (approval.kind === "connector") {
            const outcome = await latest.current.runConnectorAction(approval.botId, {
              connectorId: connectorId ?? DEFAULT_APPROVAL_CONNECTOR,
              action: approval.action ?? DEFAULT_APPROVAL_ACTION,
              approvalId: approval.id,
            });
            if (outcome.needsApproval) {
              const again = outcome.approval;
              if (hasApprovalGrant(again.botId, "connector", again.connectorId ?? connectorId)) removePendingApproval(again.id);
              else {
                savePendingApproval(again);
                setPendingApprovalOf(bot, again);
              }
            } else {
              rememberedId.current = undefined;
            }
          } else {
            const memberPubkey = trimmedKey(latest.current.memberPubkey);
            const outcome = await latest.current.joinPresenterComputer(approval.botId, {
              ...(memberPubkey !== undefined && { memberPubkey }),
              approvalId: approval.id,
            });
            if (stillOpen()) {
              if (outcome.needsApproval) approvalFromJoin(outcome.approval);
              else joinSucceeded(outcome.join);
            } else if (!outcome.needsApproval) {
              rememberedId.current = undefined;
            } else if (hasApprovalGrant(outcome.approval.botId, "computer")) {
              removePendingApproval(outcome.approval.id);
            } else {
              savePendingApproval(outcome.approval);
            }
          }
        } catch {
          // The grant and the remembered id stay: the next join carries them.
        }
      } finally {
        deciding.current = false;
        setApprovalDeciding(false);
      }
    },
    [pendingApproval, approvalFromJoin, joinSucceeded, setPendingApprovalOf],
  );

  return { pendingApproval, approvalDeciding, decideApproval, approvalFromTurn, approvalFromJoin, joinSucceeded, joinApprovalId };
}
