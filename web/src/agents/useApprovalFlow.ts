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
import { useTargetBinding } from "../platform/targetBinding";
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
  /** The presenter's answer: the approval as it now stands. */
  decidePresenterApproval: (botId: string, approvalId: string, decision: ApprovalDecision) => Promise<Pick<Approval, "id" | "status">>;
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
  /**
   * A turn came back asking for approval: it is kept for its own bot and shown only while that
   * bot's conversation is the open one.
   */
  approvalFromTurn: (approval: Approval) => void;
  /** A computer join of the open bot came back asking for approval. */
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
        setPendingApprovalOf(approval.botId, null);
        return;
      }
      // A turn's answer can come long after the member opened another bot: the approval is
      // stored for the bot that asked, and that bot's page shows it.
      savePendingApproval(approval);
      setPendingApprovalOf(approval.botId, approval);
    },
    [setPendingApprovalOf],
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

  const joinSucceeded = useCallback((join: ComputerJoin) => {
    rememberedId.current = undefined;
    // The desk is there: a request for it is answered, a connector's still waits for the member.
    setShown((state) => (state.approval?.kind === "computer" ? { ...state, approval: null } : state));
    latest.current.onJoined?.(join);
  }, []);

  const joinApprovalId = useCallback(() => rememberedId.current, []);

  // The retry after an allow shows its outcome only while the bot's conversation stays open.
  const openBot = useTargetBinding(selectedBot);

  const decideApproval = useCallback(
    async (decision: ApprovalDecision) => {
      const current = latest.current;
      const bot = current.enabled ? trimmedKey(current.botId) : undefined;
      const approval = pendingApproval;
      if (bot === undefined || approval === null || deciding.current) return;
      const stillOpen = openBot.bind();
      deciding.current = true;
      setApprovalDeciding(true);
      try {
        let answer: Pick<Approval, "id" | "status">;
        try {
          answer = await current.decidePresenterApproval(approval.botId, approval.id, decision);
        } catch {
          // The card stays for another try; the presenter's answer is not shown.
          return;
        }
        const connectorId = approval.kind === "connector" ? (approval.connectorId ?? DEFAULT_APPROVAL_CONNECTOR) : undefined;
        if (decision === "deny") {
          removePendingApproval(approval.id);
          revokeApproval(approval.botId, approval.kind, connectorId);
          rememberedId.current = undefined;
          setPendingApprovalOf(bot, null);
          return;
        }
        // Only the presenter's "allowed" for this very approval is a grant; a denied or expired
        // answer leaves everything as a failed decision does.
        if (answer.id !== approval.id || answer.status !== "allowed") return;
        removePendingApproval(approval.id);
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
                setPendingApprovalOf(again.botId, again);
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
    [pendingApproval, openBot, approvalFromJoin, joinSucceeded, setPendingApprovalOf],
  );

  return { pendingApproval, approvalDeciding, decideApproval, approvalFromTurn, approvalFromJoin, joinSucceeded, joinApprovalId };
}
