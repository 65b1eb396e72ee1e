// Who drives the desk: the bot, or the member, who may take it only while the stream is live and
// loses it whenever the stream is anything else.
import { useCallback, useState } from "react";

/** The viewer's stream, and "offline" when the panel has no viewer URL. */
export type DeskStream = "connecting" | "live" | "failed" | "offline";
export type ViewerStream = Exclude<DeskStream, "offline">;
export type ControlHolder = "bot" | "human";
export type ControlPrefix = "computer" | "presenter";

export interface ControlBlock {
  text: string;
  /** The button's label and test id; disabled unless the stream is live. */
  button: { label: "Hand back" | "Take control"; testId: string; disabled: boolean; action: "hand-back" | "take-control" };
}

const TEXTS: Record<Exclude<DeskStream, "live">, string> = {
  connecting: "Desk connecting — Take control unlocks when the session is live.",
  failed: "Desk offline — Reconnect, then Take control.",
  offline: "Desk offline — Take control unavailable until the session is live.",
};

/** The control block's line and button for a stream and holder. */
export function controlBlockFor(stream: DeskStream, holder: ControlHolder, prefix: ControlPrefix): ControlBlock {
  const take = { label: "Take control", testId: `${prefix}-take-control`, action: "take-control" } as const;
  if (stream !== "live") return { text: TEXTS[stream], button: { ...take, disabled: true } };
  if (holder === "human") {
    return {
      text: "You have the wheel. Type and click on the desk, then hand it back when you are done.",
      button: { label: "Hand back", testId: `${prefix}-hand-back`, disabled: false, action: "hand-back" },
    };
  }
  return { text: "Bot has the desk. Take control to drive (login, install, etc.).", button: { ...take, disabled: false } };
}

/** `data-holder` of the status line: the holder, or "offline" without a viewer. */
export const holderAttribute = (stream: DeskStream, holder: ControlHolder): ControlHolder | "offline" => (stream === "offline" ? "offline" : holder);

export interface DeskControl {
  stream: DeskStream;
  holder: ControlHolder;
  /** The member drives: the viewer takes input. */
  interactive: boolean;
  takeControl(): void;
  handBack(): void;
  /** For the viewer's `onStreamState`. */
  onStreamState(stream: ViewerStream): void;
}

/**
 * The panel's control state. Without a viewer URL the stream is "offline" and the bot holds the
 * desk; a stream that stops being live gives the desk back to the bot.
 */
export function useDeskControl(hasViewer: boolean): DeskControl {
  const [viewerStream, setViewerStream] = useState<ViewerStream>("connecting");
  const [holder, setHolder] = useState<ControlHolder>("bot");
  const [hadViewer, setHadViewer] = useState(hasViewer);
  if (hadViewer !== hasViewer) {
    setHadViewer(hasViewer);
    setViewerStream("connecting");
    setHolder("bot");
  }
  const stream: DeskStream = hasViewer ? viewerStream : "offline";
  const onStreamState = useCallback((next: ViewerStream) => {
    setViewerStream(next);
    if (next !== "live") setHolder("bot");
  }, []);
  const takeControl = useCallback(() => {
    if (stream === "live") setHolder("human");
  }, [stream]);
  const handBack = useCallback(() => setHolder("bot"), []);
  const effectiveHolder = stream === "live" ? holder : "bot";
  return { stream, holder: effectiveHolder, interactive: effectiveHolder === "human" && stream === "live", takeControl, handBack, onStreamState };
}
