// The records the community's presenter keeps and answers with, as the page holds them once they
// are validated (presenterRecords.ts reads them from the wire).

export type ApprovalKind = "computer" | "connector";
export type ApprovalStatus = "pending" | "allowed" | "denied";

/** A bot asking the member before it uses the computer desk or runs a connector action. */
export interface Approval {
  id: string;
  botId: string;
  kind: ApprovalKind;
  summary: string;
  status: ApprovalStatus;
  /** Milliseconds. */
  createdAt: number;
  connectorId?: string;
  action?: string;
}

export type AgentStepStatus = "running" | "done" | "fail";

export interface AgentStep {
  id: string;
  name: string;
  ok: boolean;
  detail?: string;
  status?: AgentStepStatus;
}

export interface PresenterMessage {
  id: string;
  role: "bot" | "user";
  kind: "text";
  text: string;
  /** Milliseconds. */
  at: number;
  roomEventId: string;
  steps?: AgentStep[];
}

export type PresenterActivity = "working" | "waiting-on-you" | "idle" | "no-signal" | "dead";

export interface PresenterBot {
  id: string;
  name: string;
  threadId: string;
  title: string;
  description: string;
  unread: boolean;
  busy: boolean;
  activity: PresenterActivity;
  messages: PresenterMessage[];
  pubkey?: string;
  liveSteps?: AgentStep[];
}

export interface ComputerHandle {
  id: string;
  tenant: string;
  class: "team" | "private";
  execUrl: string;
  hostUrl: string;
  viewerUrl: string;
}

export interface ComputerJoin {
  joinUrl: string;
  handle: ComputerHandle;
}

export interface PresenterHealth {
  app: string;
  connected: boolean;
}

/** What a computer join came to: the desk, or an approval to ask the member for first. */
export type ComputerJoinOutcome = { needsApproval: true; approval: Approval } | { needsApproval: false; join: ComputerJoin };

/** What a connector action came to: it ran, or it waits for the member's approval. */
export type ConnectorActionOutcome = { needsApproval: true; approval: Approval } | { needsApproval: false };

export type PresenterEvent =
  | { kind: "hello"; cursor: string; resumed: boolean }
  | { kind: "ping" }
  | { kind: "bot"; bot: PresenterBot }
  | { kind: "message"; threadId: string; message: PresenterMessage }
  | { kind: "computer"; botId: string; state: string }
  | { kind: "step"; threadId: string; step: AgentStep };
