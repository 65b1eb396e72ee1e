// The box the desk is shown in: 16:10 in the panel or the whole window in full screen, with the
// control chip and the full-screen buttons in its corner. The same element serves both sizes, so
// going full screen never reloads the frame inside it.
import { useState, type ReactNode } from "react";
import { Maximize2, Minimize2 } from "lucide-react";
import { Button } from "../../platform/ui/Button";
import { cn } from "../../platform/ui/cn";
import { DeskControlChip, TeachTaskButton, useTaughtTask } from "./DeskControls";
import { useDeskControl, type ControlPrefix, type DeskControl } from "./deskControl";

/** What a panel keeps about its desk: who holds it, full screen, and the taught task being recorded. */
export function useDeskView(botLabel: string, hasViewer: boolean) {
  const control = useDeskControl(hasViewer);
  const teach = useTaughtTask(botLabel);
  const [fullscreen, setFullscreen] = useState(false);
  const surface = {
    fullscreen,
    onOpen: () => setFullscreen(true),
    // Leaving full screen ends a recording.
    onCollapse: () => {
      teach.stop();
      setFullscreen(false);
    },
    control,
    hasViewer,
    recording: teach.recording !== null,
    onTeachStart: teach.start,
    onTeachStop: teach.stop,
  };
  return { control, fullscreen, surface };
}

export interface DeskSurfaceProps {
  prefix: ControlPrefix;
  testId: string;
  fullscreen: boolean;
  onOpen(): void;
  onCollapse(): void;
  control: DeskControl;
  hasViewer: boolean;
  recording: boolean;
  onTeachStart(): void;
  onTeachStop(): void;
  children: ReactNode;
}

export function DeskSurface({ prefix, testId, fullscreen, onOpen, onCollapse, control, hasViewer, recording, onTeachStart, onTeachStop, children }: DeskSurfaceProps) {
  return (
    <div
      data-testid={testId}
      data-fullscreen={fullscreen ? "true" : "false"}
      className={cn(
        "overflow-hidden bg-muted",
        fullscreen ? "fixed inset-0 z-50 flex flex-col" : "relative aspect-[16/10] w-full shrink-0 rounded-md border border-border",
      )}
    >
      <div className="relative min-h-0 flex-1 h-full w-full">{children}</div>
      <div className="absolute top-2 right-2 z-20 flex items-center gap-1.5">
        <DeskControlChip prefix={prefix} stream={control.stream} holder={control.holder} onTakeControl={control.takeControl} onHandBack={control.handBack} />
        {fullscreen ? (
          <>
            <TeachTaskButton prefix={prefix} hasViewer={hasViewer} recording={recording} onStart={onTeachStart} onStop={onTeachStop} />
            <Button size="sm" variant="outline" data-testid={`${prefix}-viewer-collapse`} onClick={onCollapse}>
              <Minimize2 aria-hidden="true" className="h-3.5 w-3.5" />
              Collapse
            </Button>
          </>
        ) : (
          <Button size="sm" variant="outline" data-testid={`${prefix}-viewer-open`} onClick={onOpen}>
            <Maximize2 aria-hidden="true" className="h-3.5 w-3.5" />
            Open
          </Button>
        )}
      </div>
    </div>
  );
}

/** A line shown in the surface where no desk is. */
export function DeskSurfaceText({ testId, children }: { testId?: string; children: ReactNode }) {
  return (
    <div data-testid={testId} className="flex h-full w-full items-center justify-center p-4 text-center text-sm text-muted-foreground">
      {children}
    </div>
  );
}
