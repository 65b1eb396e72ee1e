// What an agent at work shows: the steps of a row (its own plus the tools its text names), the
// activity words for tools in progress, and the label of the working widget. Internal tool and
// model names never reach members; such a label reads "Working".
import { toolDisplayName, toolStepStatus, type ToolStep } from "../../chat/chatRows";
import type { ToolTrace } from "./answerText";

/** Words that name the agent's internals: never shown while it works. */
export const AGENT_INTERNAL_TEXT_PATTERN = /\b(?:grok|zarnobot|kavel|reasoning|chain of thought|cot)\b/i;

export const WORKING_LABEL = "Working";

/** Activity words by tool name, first match wins. */
export const TOOL_ACTIVITY_LABELS: ReadonlyArray<readonly [RegExp, string]> = Object.freeze([
  [/^gmail_/i, "Checking Gmail"],
  [/^calendar_/i, "Checking calendar"],
  [/\b(?:web_search|search_web)\b/i, "Searching"],
  [/\b(?:open_url|navigate|web_fetch|fetch_url)\b/i, "Opening a page"],
  [/\b(?:screenshot|screen_capture)\b/i, "Capturing the desk"],
  [/\b(?:click|type|keypress|scroll|computer_)/i, "Using the computer"],
  [/^working$/i, WORKING_LABEL],
] as const);

/** What a tool in progress is doing, in members' words. */
export function toolActivityLabel(name: unknown): string {
  const trimmed = typeof name === "string" ? name.trim() : "";
  if (!trimmed) return WORKING_LABEL;
  for (const [pattern, label] of TOOL_ACTIVITY_LABELS) if (pattern.test(trimmed)) return label;
  return toolDisplayName(trimmed);
}

/** A label fit to show while the agent works: internal words give "Working". */
export function presentableWorkingText(label: string | undefined): string {
  const trimmed = (label ?? "").trim();
  return trimmed === "" || AGENT_INTERNAL_TEXT_PATTERN.test(trimmed) ? WORKING_LABEL : trimmed;
}

export const WORKING_PLACEHOLDER_STEP: Readonly<ToolStep> = Object.freeze({
  id: "agent-loading-working",
  name: "working",
  label: WORKING_LABEL,
  status: "running",
});

/** The steps the working widget shows: a placeholder without steps, running steps by their activity. */
export function workingSteps(steps: readonly ToolStep[] | null | undefined): ToolStep[] {
  if (!steps || steps.length === 0) return [{ ...WORKING_PLACEHOLDER_STEP }];
  return steps.map((step) =>
    step.status === "running" ? { ...step, label: presentableWorkingText(toolActivityLabel(step.name)) } : step,
  );
}

const ENDS_IS_WORKING = /\bis working\s*$/i;

/** The widget's label: the last running step's (else the last step's), or the given label. */
export function workingLabelFor(label: string | null | undefined, steps: readonly ToolStep[] | null | undefined): string {
  if (steps && steps.length > 0) {
    let chosen: ToolStep | undefined;
    for (const step of steps) if ((step.status || "running") === "running") chosen = step;
    chosen ??= steps[steps.length - 1];
    return presentableWorkingText(chosen?.label);
  }
  const given = (label ?? "").trim();
  if (given === "" || ENDS_IS_WORKING.test(given)) return WORKING_LABEL;
  return presentableWorkingText(given);
}

/** A row's steps: its own, then a done step per tool its text names that no step covers yet. */
export function rowToolSteps(rowSteps: readonly ToolStep[] | null | undefined, traces: readonly ToolTrace[], rowId: string): ToolStep[] {
  const steps = rowSteps ? rowSteps.slice() : [];
  if (traces.length === 0) return steps;
  const known = new Set<string>();
  for (const step of steps) {
    known.add(step.name.trim().toLowerCase());
    known.add(step.label.trim().toLowerCase());
  }
  for (const trace of traces) {
    const key = trace.label.trim().toLowerCase();
    if (known.has(key)) continue;
    known.add(key);
    steps.push({ id: `${rowId}-${trace.id}`, name: trace.label, label: toolDisplayName(trace.label), status: "done" });
  }
  return steps;
}

/** Whole minutes, ":", two-digit seconds. */
export function formatElapsed(seconds: number): string {
  const whole = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

export type StepStatusWord = "Running" | "Failed" | "Done";

export function stepStatusWord(step: Pick<ToolStep, "status" | "ok">): StepStatusWord {
  const status = toolStepStatus(step);
  if (status === "running") return "Running";
  return status === "fail" ? "Failed" : "Done";
}
