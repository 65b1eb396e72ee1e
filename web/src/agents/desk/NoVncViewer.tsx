// The desk's viewer page in a sandboxed frame: live once the viewer says so, reloaded once and then
// failed when it never does, and locked against input while the bot holds the desk. A desk address
// on an origin the community does not name for desks is never framed: the viewer shows it failed.
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type SyntheticEvent } from "react";
import { foreignFrameAttributes } from "../../platform/frameSandbox";
import { Button } from "../../platform/ui/Button";
import { WorkingIndicator } from "../../shell/WorkingIndicator";
import { cn } from "../../platform/ui/cn";
import type { ViewerStream } from "./deskControl";
import { deskMessageStatus, expectedFrameOrigin, isFrameMessage, probeDeskFrame } from "./deskFrame";
import { isDeskOrigin } from "./deskViewerUrl";

export const WATCHDOG_FIRST_MS = 12_000;
export const WATCHDOG_SECOND_MS = 20_000;
export const PROBE_INTERVAL_MS = 250;
export const PROBE_REPEATS = 8;
export const FOCUS_CHECK_MS = 50;
export const DESK_CLIPBOARD_ALLOW = "clipboard-read; clipboard-write";
export const DESK_LOCKED_LABEL = "Desk locked — bot has control";

export interface NoVncViewerProps {
  /** The frame URL (`deskViewerUrl`). */
  src: string;
  /** The origins a desk may have (`communityDeskOrigins`); a `src` elsewhere is refused. */
  origins: readonly string[];
  title: string;
  testId: string;
  className?: string;
  frameClassName?: string;
  /** The member drives the desk; false locks the frame against input. */
  interactive?: boolean;
  /** Raised by the panel to load the frame afresh. */
  epoch?: number;
  /** After "Reconnect desk" has reloaded the frame. */
  onReconnect?: () => void;
  onStreamState?: (stream: ViewerStream) => void;
}

interface ViewerState {
  identity: string;
  live: boolean;
  failed: boolean;
  /** 0 until the first watchdog expired, then 1 (the frame was loaded afresh). */
  stage: 0 | 1;
}

const fresh = (identity: string): ViewerState => ({ identity, live: false, failed: false, stage: 0 });

// Input meant for the frame while it is locked ends here.
const swallow = (event: SyntheticEvent) => {
  event.stopPropagation();
  if (event.type !== "wheel") event.preventDefault();
};

function NoVncViewerView({ src, origins, title, testId, className, frameClassName, interactive = true, epoch = 0, onReconnect, onStreamState }: NoVncViewerProps) {
  const refused = !isDeskOrigin(src, origins);
  const [reconnects, setReconnects] = useState(0);
  const frameEpoch = epoch + reconnects;
  const identity = `${src}\n${frameEpoch}`;
  const [stored, setStored] = useState<ViewerState>(() => fresh(identity));
  let state = stored;
  if (stored.identity !== identity) {
    state = fresh(identity);
    setStored(state);
  }
  const { live, stage } = state;
  const failed = state.failed || refused;
  const stream: ViewerStream = live ? "live" : failed ? "failed" : "connecting";
  // Only these three make a new frame, so nothing else the panel re-renders reloads the desk.
  const frameKey = `${src}:${stage}:${frameEpoch}`;
  const { sandbox } = foreignFrameAttributes(src);
  const origin = refused ? null : expectedFrameOrigin(src, sandbox);

  const frameRef = useRef<HTMLIFrameElement | null>(null);
  const blockerRef = useRef<HTMLDivElement | null>(null);
  const settled = useRef({ live, failed });
  const reportStream = useRef(onStreamState);
  useLayoutEffect(() => {
    settled.current = { live, failed };
    reportStream.current = onStreamState;
  });

  const update = useCallback(
    (change: (s: ViewerState) => ViewerState) => setStored((s) => (s.identity === identity ? change(s) : s)),
    [identity],
  );

  useEffect(() => {
    reportStream.current?.(stream);
  }, [stream]);

  // Desk messages: from this frame's window and origin only.
  useEffect(() => {
    const onMessage = (event: MessageEvent) => {
      if (!isFrameMessage(event, frameRef.current?.contentWindow, origin)) return;
      const status = deskMessageStatus(event.data);
      if (status === "connected") update((s) => (s.live && !s.failed ? s : { ...s, live: true, failed: false }));
      else if (status !== null) update((s) => (s.live ? { ...s, live: false } : s));
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, [origin, update]);

  // The watchdog: one fresh load after 12 s, failed 20 s later.
  useEffect(() => {
    if (live || failed) return;
    const timer = setTimeout(
      () => update((s) => (s.live || s.failed ? s : s.stage === 0 ? { ...s, stage: 1 } : { ...s, failed: true })),
      stage === 0 ? WATCHDOG_FIRST_MS : WATCHDOG_SECOND_MS,
    );
    return () => clearTimeout(timer);
  }, [live, failed, stage, update]);

  // The probe after each load: at once, then every 250 ms, at most 8 more times.
  const probeTimer = useRef<ReturnType<typeof setInterval> | null>(null);
  const stopProbe = useCallback(() => {
    if (probeTimer.current !== null) clearInterval(probeTimer.current);
    probeTimer.current = null;
  }, []);
  useEffect(() => stopProbe, [frameKey, stopProbe]);
  const onLoad = useCallback(() => {
    stopProbe();
    let left = PROBE_REPEATS;
    const probe = () => {
      if (settled.current.live || settled.current.failed) return stopProbe();
      const verdict = probeDeskFrame(frameRef.current);
      if (verdict === "unauthorized" || verdict === "non-html") {
        stopProbe();
        update((s) => ({ ...s, live: false, failed: true }));
      }
    };
    probe();
    probeTimer.current = setInterval(() => {
      if (left-- <= 0) return stopProbe();
      probe();
    }, PROBE_INTERVAL_MS);
  }, [stopProbe, update]);

  // While locked, focus never stays on the frame.
  useEffect(() => {
    if (interactive) return;
    const frame = frameRef.current;
    const moveOff = () => {
      if (frameRef.current !== null && document.activeElement === frameRef.current) blockerRef.current?.focus();
    };
    moveOff();
    frame?.addEventListener("focus", moveOff);
    const check = setInterval(moveOff, FOCUS_CHECK_MS);
    return () => {
      frame?.removeEventListener("focus", moveOff);
      clearInterval(check);
    };
  }, [interactive, frameKey]);

  const reconnect = () => {
    setReconnects((n) => n + 1);
    onReconnect?.();
  };

  return (
    <div
      className={cn("relative h-full w-full overflow-hidden bg-black/80", className)}
      data-desk-interactive={interactive ? "true" : "false"}
      data-desk-stream={stream}
    >
      {!refused && (
        <iframe
          key={frameKey}
          ref={frameRef}
          src={src}
          sandbox={sandbox}
          title={title}
          data-testid={testId}
          data-stream={stream}
          allow={interactive ? DESK_CLIPBOARD_ALLOW : undefined}
          inert={!interactive}
          tabIndex={interactive ? undefined : -1}
          aria-hidden={!interactive || !live ? true : undefined}
          onLoad={onLoad}
          className={cn("absolute inset-0 h-full w-full border-0", !live && "opacity-0", !interactive && "pointer-events-none", frameClassName)}
        />
      )}
      {!interactive && (
        <div
          ref={blockerRef}
          role="img"
          tabIndex={0}
          aria-label={DESK_LOCKED_LABEL}
          data-testid="desk-input-blocker"
          className="absolute inset-0 cursor-not-allowed bg-transparent outline-hidden"
          onMouseDown={swallow}
          onPointerDown={swallow}
          onWheel={swallow}
          onKeyDown={swallow}
        />
      )}
      {stream === "connecting" && (
        <div role="status" aria-label="Connecting to desk" className="absolute inset-0 flex items-center justify-center">
          <WorkingIndicator label="Connecting to desk…" className="text-white/80" />
        </div>
      )}
      {stream === "failed" && (
        <div role="alert" aria-label="Desk connection failed" className="absolute inset-0 flex flex-col items-center justify-center gap-2 p-4 text-center text-white">
          <p className="text-sm font-medium">Couldn’t connect to the desk</p>
          <p className="text-xs text-white/70">The session may have expired. Reconnect to mint a fresh desk.</p>
          <Button size="sm" variant="outline" onClick={reconnect}>
            Reconnect desk
          </Button>
        </div>
      )}
    </div>
  );
}

/** Re-renders only when its inputs change; the frame itself only when its URL, stage or epoch does. */
export const NoVncViewer = memo(NoVncViewerView);
