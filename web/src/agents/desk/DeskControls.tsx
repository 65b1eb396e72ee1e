// The desk's controls shared by both panels: the control block under the desk, the chip in its
// corner, and "Teach Task" in full screen.
import { useCallback, useRef, useState } from "react";
import { Button } from "../../platform/ui/Button";
import { cn } from "../../platform/ui/cn";
import { controlBlockFor, holderAttribute, type ControlHolder, type ControlPrefix, type DeskControl, type DeskStream } from "./deskControl";
import { startTaughtTask, stopTaughtTask } from "./taughtTasks";

export interface DeskControlBlockProps {
  prefix: ControlPrefix;
  control: Pick<DeskControl, "stream" | "holder" | "takeControl" | "handBack">;
}

export function DeskControlBlock({ prefix, control }: DeskControlBlockProps) {
  const { stream, holder } = control;
  const block = controlBlockFor(stream, holder, prefix);
  const act = block.button.action === "hand-back" ? control.handBack : control.takeControl;
  return (
    <div data-testid={`${prefix}-desk-control`} className="flex items-center justify-between gap-3 rounded-md border border-border bg-muted/40 px-3 py-2">
      <p data-testid={`${prefix}-control-status`} data-holder={holderAttribute(stream, holder)} data-stream={stream} className="text-xs text-muted-foreground">
        {block.text}
      </p>
      <Button size="sm" className="shrink-0 whitespace-nowrap" variant={block.button.action === "hand-back" ? "outline" : "default"} data-testid={block.button.testId} disabled={block.button.disabled} onClick={act}>
        {block.button.label}
      </Button>
    </div>
  );
}

export interface DeskControlChipProps {
  prefix: ControlPrefix;
  stream: DeskStream;
  holder: ControlHolder;
  onTakeControl(): void;
  onHandBack(): void;
}

/** Shown only while live: the member hands back, the bot's desk can be taken. */
export function DeskControlChip({ prefix, stream, holder, onTakeControl, onHandBack }: DeskControlChipProps) {
  if (stream !== "live") return null;
  const human = holder === "human";
  return (
    <button
      type="button"
      data-testid={`${prefix}-control-chip`}
      data-holder={holder}
      onClick={human ? onHandBack : onTakeControl}
      className={cn(
        "rounded-full px-2.5 py-1 text-xs font-medium shadow-sm",
        human ? "bg-amber-500 text-black hover:bg-amber-400" : "bg-background/90 text-foreground hover:bg-background",
      )}
    >
      {human ? "Hand back" : "Take control"}
    </button>
  );
}

/** The recording of a taught task: its id while one runs. Stopped with `stop`, also by "Collapse". */
export function useTaughtTask(botLabel: string) {
  const [recording, setRecording] = useState<string | null>(null);
  const current = useRef<string | null>(null);
  const start = useCallback(() => {
    if (current.current !== null) return;
    current.current = startTaughtTask(botLabel).id;
    setRecording(current.current);
  }, [botLabel]);
  const stop = useCallback(() => {
    if (current.current === null) return;
    stopTaughtTask(current.current);
    current.current = null;
    setRecording(null);
  }, []);
  return { recording, start, stop };
}

export interface TeachTaskButtonProps {
  prefix: ControlPrefix;
  hasViewer: boolean;
  recording: boolean;
  onStart(): void;
  onStop(): void;
}

export function TeachTaskButton({ prefix, hasViewer, recording, onStart, onStop }: TeachTaskButtonProps) {
  const title = !hasViewer ? "Desk offline — Teach Task unavailable" : recording ? "Stop teaching" : "Teach Task";
  return (
    <Button
      size="sm"
      variant={recording ? "default" : "outline"}
      data-testid={`${prefix}-teach-task`}
      title={title}
      disabled={!hasViewer}
      onClick={recording ? onStop : onStart}
    >
      {recording ? "Stop" : "Teach Task"}
    </Button>
  );
}
